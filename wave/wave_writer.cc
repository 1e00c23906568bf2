#include "wave/wave_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "app/console.h"
#include "app/messages.h"
#include "wave/file_descriptor.h"

namespace {

struct Destination {
  const char* name;
  FileDescriptor file;
  bool is_regular = false;
};

// Large enough that a call's overhead vanishes, small enough to stay responsive.
constexpr std::size_t kKernelCopyChunk = std::size_t{64} << 20;

// The header is not written yet, so what is on disk is no WAVE file: remove it.
[[noreturn]] void abandon(Destination& destination, const char* message, const char* named) {
  destination.file.close();
  ::unlink(destination.name);
  fail(message, named);
}

bool write_all_at(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    const auto count = static_cast<std::size_t>(written);
    data += count;
    size -= count;
    offset += written;
  }
  return true;
}

// O_NONBLOCK: opening a FIFO must not wait for a writer; only regular files are read.
FileDescriptor open_source(const char* name, struct stat& status) {
  FileDescriptor source{::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (!source.is_open() || ::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    fail(kCannotOpen, name);
  }
  if (static_cast<std::uint64_t>(status.st_size) > kMaxDataSize) fail(kTooLarge, name);
  return source;
}

// Opened without O_TRUNC: the source itself under another name (a link, a
// case-folding file system) must be recognised before anything is cut.
Destination open_destination(const char* name, const struct stat& source_status) {
  Destination destination{name, FileDescriptor{::open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666)}};
  struct stat status {};
  if (!destination.file.is_open() || ::fstat(destination.file.get(), &status) != 0) fail(kCannotOpen, name);
  if (status.st_dev == source_status.st_dev && status.st_ino == source_status.st_ino) {
    fail(kDestinationIsSource, name);
  }
  destination.is_regular = S_ISREG(status.st_mode);
  if (destination.is_regular && status.st_size > 0 && ::ftruncate(destination.file.get(), 0) != 0) {
    abandon(destination, kCannotWrite, name);
  }
  return destination;
}

// Between two regular files the kernel moves the bytes itself, without a trip
// through the buffer. It stops at the first refusal (another file system, a
// kernel without it) or failure and leaves the rest to copy_through_buffer,
// which carries on from the same place and reports whatever really fails.
std::uint64_t copy_in_kernel(int source, int destination) {
  std::uint64_t total = 0;
  while (total <= kMaxDataSize) {
    auto offset = static_cast<off_t>(kWaveHeaderSize + total);
    const std::size_t chunk = std::min<std::uint64_t>(kKernelCopyChunk, kMaxDataSize + 1 - total);
    const ssize_t count = ::copy_file_range(source, nullptr, destination, &offset, chunk, 0);
    if (count <= 0) break;
    total += static_cast<std::uint64_t>(count);
    // Short: most likely the end, which the read() that follows confirms.
    if (static_cast<std::size_t>(count) < chunk) break;
  }
  return total;
}

// Reads buffer-sized runs from the source's current position to its end. The
// last word on the end of the source is always a read() that returns 0: some
// special files claim to be empty to copy_file_range.
std::uint64_t copy_through_buffer(int source, const char* source_name, Destination& destination,
                                  std::span<char> buffer, std::uint64_t total) {
  for (;;) {
    // The source grew past what the format can describe.
    if (total > kMaxDataSize) abandon(destination, kTooLarge, source_name);
    const ssize_t count = ::read(source, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) abandon(destination, kCannotRead, source_name);
    if (count == 0) return total;
    const auto offset = static_cast<off_t>(kWaveHeaderSize + total);
    if (!write_all_at(destination.file.get(), buffer.data(), static_cast<std::size_t>(count), offset)) {
      abandon(destination, kCannotWrite, destination.name);
    }
    total += static_cast<std::uint64_t>(count);
  }
}

}  // namespace

void convert_file(const char* source_name, const char* destination_name, WaveHeader& header_template,
                  std::span<char> buffer) {
  struct stat source_status {};
  FileDescriptor source = open_source(source_name, source_status);
  Destination destination = open_destination(destination_name, source_status);

  // Data goes in from byte 44 first; the sizes are known only after the copy.
  std::uint64_t total = 0;
  if (!buffer.empty() && destination.is_regular) total = copy_in_kernel(source.get(), destination.file.get());
  total = copy_through_buffer(source.get(), source_name, destination, buffer, total);

  set_data_size(header_template, static_cast<std::uint32_t>(total));
  const auto bytes = header_bytes(header_template);
  if (!write_all_at(destination.file.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0)) {
    abandon(destination, kCannotWrite, destination_name);
  }
  source.close();
  if (!destination.file.close()) abandon(destination, kCannotWrite, destination_name);
}
