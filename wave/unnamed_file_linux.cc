#include "wave/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// Linking an unnamed file goes through /proc; without it, a file could be
// written that could never be given its name.
bool proc_is_mounted() {
  static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
  return mounted;
}

}  // namespace

FileHandle create_unnamed_file(unsigned permission_bits) {
  if (!proc_is_mounted()) return FileHandle{};
  return FileHandle{::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permission_bits)};
}

bool name_unnamed_file(const FileHandle& file, const char* name) {
  const std::string path = "/proc/self/fd/" + std::to_string(file.get());
  return ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}
