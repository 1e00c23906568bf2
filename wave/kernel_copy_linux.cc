#include "wave/kernel_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>

#include "wave/file_system.h"

namespace {

// Used only when the kernel stops writing.
constexpr std::size_t kDrainChunk = 64 << 10;

// As large as an unprivileged pipe gets. Data lands at byte 44, never on a page
// boundary, and each batch the kernel writes ends in a partly written page; a
// large pipe makes those rare. Through copy_file_range's own small pipe the
// same copy costs about half as much again.
constexpr int kPipeCapacity = 1 << 20;

KernelPipe open_kernel_pipe() {
  std::unique_ptr<char[]> drain_room{new (std::nothrow) char[kDrainChunk]};
  int ends[2];
  if (!drain_room || ::pipe2(ends, O_CLOEXEC) != 0) return {};
  ::fcntl(ends[1], F_SETPIPE_SZ, kPipeCapacity);  // a smaller pipe still works, only slower
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  return {FileHandle{ends[0]}, FileHandle{ends[1]}, capacity > 0 ? static_cast<std::size_t>(capacity) : 0,
          std::move(drain_room)};
}

int descriptor(const FileHandle& file) { return static_cast<int>(file.get()); }

// Writes what is still in the pipe the ordinary way, so that nothing the source
// gave up is lost when the kernel will not write it itself.
bool drain_pipe(const KernelPipe& pipe, std::size_t pending, const FileHandle& destination, std::uint64_t& offset) {
  char* const chunk = pipe.drain_room.get();
  while (pending > 0) {
    const ssize_t count = ::read(descriptor(pipe.read_end), chunk, std::min(kDrainChunk, pending));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    if (!write_all_at(destination, chunk, static_cast<std::size_t>(count), offset)) return false;
    pending -= static_cast<std::size_t>(count);
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}

}  // namespace

KernelCopy copy_in_kernel(KernelPipe& pipe, const FileHandle& source, const FileHandle& destination,
                          std::uint64_t offset, std::uint64_t limit) {
  if (!pipe.read_end.is_open()) pipe = open_kernel_pipe();
  KernelCopy copy;
  while (pipe.capacity > 0 && copy.count < limit) {
    const std::size_t wanted = std::min<std::uint64_t>(pipe.capacity, limit - copy.count);
    const ssize_t taken = ::splice(descriptor(source), nullptr, descriptor(pipe.write_end), nullptr, wanted, 0);
    if (taken <= 0) break;
    auto pending = static_cast<std::size_t>(taken);
    while (pending > 0) {
      auto position = static_cast<loff_t>(offset + copy.count);
      const ssize_t given =
          ::splice(descriptor(pipe.read_end), nullptr, descriptor(destination), &position, pending, 0);
      if (given <= 0) {
        std::uint64_t end = offset + copy.count;
        copy.write_failed = !drain_pipe(pipe, pending, destination, end);
        copy.count = end - offset;
        // Whatever a failed drain left in the pipe must not reach the next file.
        if (copy.write_failed) pipe = open_kernel_pipe();
        return copy;
      }
      pending -= static_cast<std::size_t>(given);
      copy.count += static_cast<std::uint64_t>(given);
    }
    // Short: most likely the end, which the caller's next read confirms.
    if (static_cast<std::size_t>(taken) < wanted) break;
  }
  return copy;
}
