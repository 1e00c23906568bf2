#ifndef WAVWRAP_WAVE_KERNEL_COPY_H_
#define WAVWRAP_WAVE_KERNEL_COPY_H_

#include <cstdint>

#include "wave/file_handle.h"

struct KernelCopy {
  std::uint64_t count = 0;    // bytes now in the destination
  bool write_failed = false;  // the destination refused bytes already taken from the source
};

/// Moves up to limit bytes from the source's current position into the
/// destination from offset on, inside the kernel, never through a buffer of
/// ours. Stops early where the kernel will not go on (or moves nothing at all
/// where it never does), with every byte taken written; the caller goes on
/// from there and has the last word on the end of the source.
[[nodiscard]] KernelCopy copy_in_kernel(const FileHandle& source, const FileHandle& destination, std::uint64_t offset,
                                        std::uint64_t limit);

#endif  // WAVWRAP_WAVE_KERNEL_COPY_H_
