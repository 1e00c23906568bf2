/*
 * Makes a folder and mounts a tmpfs on it, unmounting at destruction.
 */
#include "tests/small_tmpfs.h"

#include <sys/mount.h>
#include <sys/stat.h>

SmallTmpfs::SmallTmpfs(const std::string& path, const char* size) : path_(path) {
  const std::string options = std::string("size=") + size;
  // An existing folder fails mkdir(), so nothing is mounted over it.
  mounted_ =
      ::mkdir(path.c_str(), 0755) == 0 && ::mount("wavwrap-test", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  if (mounted_) ::umount(path_.c_str());
}
