/*
 * Opens a few sampled sources and answers whether each is small enough for one read-ahead or has
 * its sampled bytes in the page cache.
 */
#include "app/source_seeking.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "app/page_cache.h"
#include "app/source_sampling.h"
#include "files/file_handle.h"

namespace {

// Its start, middle and end stand for the whole.
bool in_memory(const FileHandle& source, std::uint64_t size) {
  // Needs a size above 0, or size - 1 would wrap; the caller settles small sizes first.
  for (const std::uint64_t offset : {std::uint64_t{0}, size / 2, size - 1}) {
    if (!byte_in_memory(source, offset)) return false;
  }
  return true;
}

bool needs_no_seeking(const char* source_name) {
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO.
  const FileHandle source{::open(source_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (!source.is_open()) return true;  // it fails at its turn, reading nothing
  struct stat status {};
  // Only a regular file has a size to judge by; anything else does not count against reading side
  // by side.
  if (::fstat(static_cast<int>(source.get()), &status) != 0 || !S_ISREG(status.st_mode)) return true;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  return size <= kReadAheadSize || in_memory(source, size);
}

}  // namespace

bool sources_need_no_seeking(const std::vector<Conversion>& plan) {
  return holds_for_sampled_sources(plan, needs_no_seeking);
}
