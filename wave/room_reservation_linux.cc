#include "wave/room_reservation.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>

namespace {

// Memory has no blocks to interleave: asking for room there only costs.
bool allocates_no_blocks(const FileHandle& file, std::uint64_t device) {
  constexpr std::uint64_t kNoDevice = std::numeric_limits<std::uint64_t>::max();
  static std::atomic<std::uint64_t> in_memory{kNoDevice};
  if (device == in_memory) return true;
  struct statfs status {};
  if (::fstatfs(static_cast<int>(file.get()), &status) != 0) return false;
  if (status.f_type != TMPFS_MAGIC && status.f_type != RAMFS_MAGIC) return false;
  in_memory = device;
  return true;
}

}  // namespace

bool reserve_room(const FileHandle& file, std::uint64_t device, std::uint64_t size) {
  if (allocates_no_blocks(file, device) ||
      ::fallocate(static_cast<int>(file.get()), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
    return true;
  }
  return errno != ENOSPC && errno != EDQUOT;
}

// That file system's alone: another, stuck or slow, is none of the run's business.
void settle_freed_room() {
  const FileHandle folder{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.is_open()) (void)::syncfs(static_cast<int>(folder.get()));
}

// Cutting a file to the length it has frees the blocks reserved past its end.
void release_room_past(const FileHandle& file, std::uint64_t size) {
  (void)::ftruncate(static_cast<int>(file.get()), static_cast<off_t>(size));
}
