/*
 * Remembers the last device that matched, so a repeat skips fstatfs and ignores kinds: each object
 * needs one fixed list of kinds.
 */
#include "wave/file_system_kind_linux.h"

#include <sys/vfs.h>

#include <algorithm>

bool KnownDevice::is_of(const FileHandle& file, std::uint64_t device, std::initializer_list<long> kinds) {
  if (device == device_) return true;
  struct statfs status {};
  if (::fstatfs(static_cast<int>(file.get()), &status) != 0) return false;
  if (std::find(kinds.begin(), kinds.end(), static_cast<long>(status.f_type)) == kinds.end()) return false;
  device_ = device;
  return true;
}
