#ifndef WAVWRAP_WAVE_KERNEL_COPY_H_
#define WAVWRAP_WAVE_KERNEL_COPY_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "wave/file_handle.h"

/// The pipe that splice moves data through on Linux, with the room to drain
/// it the ordinary way: made at a converter's first large file and kept by
/// it. Unused where the system copies between files without one.
struct KernelPipe {
  FileHandle read_end;
  FileHandle write_end;
  std::size_t capacity = 0;
  std::unique_ptr<char[]> drain_room;  // made with the pipe, so draining never fails for want of memory
};

struct KernelCopy {
  std::uint64_t count = 0;    // bytes now in the destination
  bool write_failed = false;  // the destination refused bytes already taken from the source
};

/// Moves up to limit bytes from the source's current position into the
/// destination from offset on, inside the kernel, never through a buffer of
/// ours. Stops early where the kernel will not go on (or moves nothing at all
/// where it never does), with every byte taken written; the caller goes on
/// from there and has the last word on the end of the source.
[[nodiscard]] KernelCopy copy_in_kernel(KernelPipe& pipe, const FileHandle& source, const FileHandle& destination,
                                        std::uint64_t offset, std::uint64_t limit);

#endif  // WAVWRAP_WAVE_KERNEL_COPY_H_
