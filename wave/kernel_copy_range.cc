#include "wave/kernel_copy.h"

#include <unistd.h>

#include <algorithm>

namespace {

// One call moves at most this much; the loop does the rest.
constexpr std::uint64_t kLargestCall = std::uint64_t{1} << 30;

}  // namespace

// Where the system copies between two files itself (FreeBSD, Linux), with no
// pipe to splice through. An error leaves the source where the copy stopped,
// so the caller's loop goes on from there and meets it again if it lasts.
KernelCopy copy_in_kernel(KernelPipe& /*pipe*/, const FileHandle& source, const FileHandle& destination, std::uint64_t offset,
                          std::uint64_t limit) {
  KernelCopy copy;
  auto position = static_cast<off_t>(offset);
  while (copy.count < limit) {
    const auto wanted = static_cast<std::size_t>(std::min(limit - copy.count, kLargestCall));
    const ssize_t moved = ::copy_file_range(static_cast<int>(source.get()), nullptr,
                                            static_cast<int>(destination.get()), &position, wanted, 0);
    if (moved <= 0) break;
    copy.count += static_cast<std::uint64_t>(moved);
  }
  return copy;
}
