#ifndef WAVWRAP_WAVE_UNNAMED_FILE_H_
#define WAVWRAP_WAVE_UNNAMED_FILE_H_

#include <cstdint>

#include "wave/file_handle.h"

/// A new regular file in folder that has no name yet, so that a killed run
/// leaves nothing behind; not open where the system offers none.
FileHandle create_unnamed_file(const char* folder, unsigned permission_bits);

/// Gives the unnamed file a name that nothing has yet; false (errno set) otherwise.
bool name_unnamed_file(const FileHandle& file, const char* name);

/// An open handle that keeps the file a name leads to alive, without reading
/// it, so that freeing it once it is replaced happens when the handle closes;
/// not open where the system has no such handle.
FileHandle hold_file(const char* name);

/// True when closing file, on device, could not report a late write error,
/// so an unnamed file there needs no closing of a duplicate to find one out.
bool closing_reports_nothing(const FileHandle& file, std::uint64_t device);

#endif  // WAVWRAP_WAVE_UNNAMED_FILE_H_
