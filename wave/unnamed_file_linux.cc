#include "wave/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// Linking an unnamed file goes through /proc; without it, a file could be
// written that could never be given its name.
bool proc_is_mounted() {
  static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
  return mounted;
}

bool link_through_proc(int fd, const char* name) {
  std::array<char, 32> path;  // "/proc/self/fd/" and any descriptor number
  (void)std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path.data(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

NamingResult naming_result(bool linked) {
  if (linked) return NamingResult::kNamed;
  return errno == EEXIST ? NamingResult::kNameTaken : NamingResult::kFailed;
}

}  // namespace

FileHandle create_unnamed_file(const char* folder, unsigned permission_bits) {
  if (!proc_is_mounted()) return FileHandle{};
  return FileHandle{::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, permission_bits)};
}

NamingResult name_unnamed_file(const FileHandle& file, const char* name) {
  const int fd = static_cast<int>(file.get());
  // Directly where the process may (it needs CAP_DAC_READ_SEARCH); that skips
  // a lookup through /proc, which costs more than the link itself.
  static std::atomic<bool> may_link_directly{true};
  if (!may_link_directly) return naming_result(link_through_proc(fd, name));
  if (::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return NamingResult::kNamed;
  // Without the privilege the direct link says ENOENT, as a missing folder
  // does: only a link through /proc that works tells the two apart.
  if (errno != EPERM && errno != ENOENT) return naming_result(false);
  if (!link_through_proc(fd, name)) return naming_result(false);
  may_link_directly = false;
  return NamingResult::kNamed;
}
