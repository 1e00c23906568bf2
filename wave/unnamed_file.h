#ifndef WAVWRAP_WAVE_UNNAMED_FILE_H_
#define WAVWRAP_WAVE_UNNAMED_FILE_H_

#include "wave/file_handle.h"

/// A new regular file in folder that has no name yet, so that a killed run
/// leaves nothing behind; not open where the system offers none.
[[nodiscard]] FileHandle create_unnamed_file(const char* folder, unsigned permission_bits);

/// Gives the unnamed file a name that nothing has yet; false (errno set) otherwise.
[[nodiscard]] bool name_unnamed_file(const FileHandle& file, const char* name);

#endif  // WAVWRAP_WAVE_UNNAMED_FILE_H_
