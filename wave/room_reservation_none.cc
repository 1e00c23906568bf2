#include "wave/room_reservation.h"

// Nothing is reserved here, so nothing is left to give back.
bool reserve_room(const FileHandle& /*file*/, std::uint64_t /*device*/, std::uint64_t /*size*/) { return true; }

void release_room_past(const FileHandle& /*file*/, std::uint64_t /*size*/) {}

void settle_freed_room() {}
