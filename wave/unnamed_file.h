#ifndef WAVWRAP_WAVE_UNNAMED_FILE_H_
#define WAVWRAP_WAVE_UNNAMED_FILE_H_

#include "wave/file_handle.h"

/// A new regular file in folder that has no name yet, so that a killed run
/// leaves nothing behind; not open where the system offers none.
[[nodiscard]] FileHandle create_unnamed_file(const char* folder, unsigned permission_bits);

enum class NamingResult { kNamed, kNameTaken, kFailed };

/// Gives the unnamed file a name that nothing has yet: kNameTaken where
/// something has it; kFailed where the name cannot be given (everywhere on a
/// system without unnamed files).
[[nodiscard]] NamingResult name_unnamed_file(const FileHandle& file, const char* name);

#endif  // WAVWRAP_WAVE_UNNAMED_FILE_H_
