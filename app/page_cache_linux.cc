#include "app/page_cache.h"

#include <sys/uio.h>

// A read that may not wait for the disk tells, for anyone who may read the file.
bool byte_in_memory(const FileHandle& file, std::uint64_t offset) {
  char byte = 0;
  iovec vector{&byte, 1};
  return ::preadv2(static_cast<int>(file.get()), &vector, 1, static_cast<off_t>(offset), RWF_NOWAIT) == 1;
}
