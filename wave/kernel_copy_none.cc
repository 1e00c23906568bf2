#include "wave/kernel_copy.h"

// No in-kernel copy on this system: the caller's buffer moves every byte.
KernelCopy copy_in_kernel(KernelPipe& /*pipe*/, const FileHandle& /*source*/, const FileHandle& /*destination*/, std::uint64_t /*offset*/,
                          std::uint64_t /*limit*/) {
  return {};
}
