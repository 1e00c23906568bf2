#ifndef WAVWRAP_WAVE_FILE_HOLD_H_
#define WAVWRAP_WAVE_FILE_HOLD_H_

#include "wave/file_handle.h"

/// An open handle that keeps the file a name leads to alive, without reading
/// it, so that freeing it once it is replaced happens when the handle closes;
/// not open where the system has no such handle.
[[nodiscard]] FileHandle hold_file(const char* name);

#endif  // WAVWRAP_WAVE_FILE_HOLD_H_
