#ifndef WAVWRAP_WAVE_CLOSE_CHECK_H_
#define WAVWRAP_WAVE_CLOSE_CHECK_H_

#include <cstdint>

#include "wave/file_handle.h"

/// True when closing file, which is on device (its own, the key of the answer
/// kept for the run), could not report a late write error, so an unnamed file
/// there needs no closing of a duplicate to find one out. Always false where
/// the file systems are not known.
[[nodiscard]] bool closing_reports_nothing(const FileHandle& file, std::uint64_t device);

#endif  // WAVWRAP_WAVE_CLOSE_CHECK_H_
