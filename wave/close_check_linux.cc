#include "wave/close_check.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <atomic>
#include <limits>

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
