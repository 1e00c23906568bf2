#include "wave/room_reservation.h"

// Nothing is reserved here, so nothing is left to give back.
void reserve_room(const FileHandle& /*file*/, std::uint64_t /*size*/) {}

void release_room_past(const FileHandle& /*file*/, std::uint64_t /*size*/) {}
