#include "wave/close_check.h"

#include <linux/magic.h>

#include "wave/file_system_kind_linux.h"

bool closing_reports_nothing(const FileHandle& file, std::uint64_t device) {
  // Closing reports an error only where the file system flushes on close, as
  // network and user-space ones do; these local ones never do.
  static KnownDevice quiet;
  return quiet.is_of(file, device, {TMPFS_MAGIC, EXT4_SUPER_MAGIC /* ext2 and ext3 too */, XFS_SUPER_MAGIC});
}
