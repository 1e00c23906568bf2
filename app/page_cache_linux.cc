#include "app/page_cache.h"

#include <sys/uio.h>

// A read that may not wait for the disk tells, for anyone who may read the file.
bool file_in_memory(const FileHandle& file, std::uint64_t size) {
  if (size == 0) return true;
  for (const std::uint64_t offset : {std::uint64_t{0}, size / 2, size - 1}) {
    char byte = 0;
    iovec vector{&byte, 1};
    if (::preadv2(static_cast<int>(file.get()), &vector, 1, static_cast<off_t>(offset), RWF_NOWAIT) != 1) return false;
  }
  return true;
}
