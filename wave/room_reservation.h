#ifndef WAVWRAP_WAVE_ROOM_RESERVATION_H_
#define WAVWRAP_WAVE_ROOM_RESERVATION_H_

#include <cstdint>

#include "wave/file_handle.h"

/// Asks the file system for the first size bytes of file at once, its size
/// unchanged, so that files written side by side do not interleave their
/// blocks: false when it has not that much room left. Where it reserves
/// nothing of the kind (in memory, or on this system at all), true: the
/// writes find their room. device is the file's, the key of what is known
/// of its file system.
[[nodiscard]] bool reserve_room(const FileHandle& file, std::uint64_t device, std::uint64_t size);

/// Waits until the room of files just dropped in the current folder's file
/// system can be used again: one with a journal reuses freed blocks only once
/// the journal is written. Slow, and for a second look at a failure only;
/// nothing where no file is converted ahead to be dropped.
void settle_freed_room();

/// Gives back what reserve_room took past size, the file's size once it came
/// out shorter than reserved.
void release_room_past(const FileHandle& file, std::uint64_t size);

#endif  // WAVWRAP_WAVE_ROOM_RESERVATION_H_
