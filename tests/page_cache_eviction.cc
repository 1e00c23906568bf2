/*
 * Flushes a file and advises the kernel to drop its cached pages, through a read-only descriptor.
 */
#include "tests/page_cache_eviction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

void evict_from_page_cache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}
