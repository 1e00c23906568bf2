#include "wave/unnamed_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace {

// Linking an unnamed file goes through /proc; without it, a file could be
// written that could never be given its name.
bool proc_is_mounted() {
  static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
  return mounted;
}

}  // namespace

FileHandle create_unnamed_file(const char* folder, unsigned permission_bits) {
  if (!proc_is_mounted()) return FileHandle{};
  return FileHandle{::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, permission_bits)};
}

bool name_unnamed_file(const FileHandle& file, const char* name) {
  const int fd = static_cast<int>(file.get());
  // Directly where the process may (it needs CAP_DAC_READ_SEARCH); that skips
  // a lookup through /proc, which costs more than the link itself.
  static std::atomic<bool> may_link_directly{true};
  if (may_link_directly) {
    if (::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT) return false;
    may_link_directly = false;
  }
  std::array<char, 32> path;  // no allocation: this runs on worker threads too
  (void)std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path.data(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

FileHandle hold_file(const char* name) { return FileHandle{::open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC)}; }

bool closing_reports_nothing(const FileHandle& file, std::uint64_t device) {
  // Closing reports an error only where the file system flushes on close, as
  // network and user-space ones do; these local ones never do.
  constexpr std::uint64_t kNoDevice = std::numeric_limits<std::uint64_t>::max();
  static std::atomic<std::uint64_t> quiet_device{kNoDevice};
  if (device == quiet_device) return true;
  struct statfs status {};
  if (::fstatfs(static_cast<int>(file.get()), &status) != 0) return false;
  switch (status.f_type) {
    case TMPFS_MAGIC:
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
      quiet_device = device;
      return true;
    default:
      return false;
  }
}
