#include "wave/room_reservation.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cerrno>

#include "wave/file_system_kind_linux.h"

bool reserve_room(const FileHandle& file, std::uint64_t device, std::uint64_t size) {
  // Memory has no blocks to interleave: asking for room there only costs.
  static KnownDevice in_memory;
  if (in_memory.is_of(file, device, {TMPFS_MAGIC, RAMFS_MAGIC}) ||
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
