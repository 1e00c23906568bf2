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

// Writes at position, counted from the start of the file, or gives the destination up.
void write_or_abandon(Destination& destination, const char* data, std::size_t size, std::uint64_t position) {
  if (!write_all_at(destination.file.get(), data, size, static_cast<off_t>(position))) {
    abandon(destination, kCannotWrite, destination.name);
  }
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

// A pipe for moving data through the kernel, made once and kept for the run.
struct KernelPipe {
  FileDescriptor read_end{-1};
  FileDescriptor write_end{-1};
  std::size_t capacity = 0;
};

// As large as an unprivileged pipe gets. Data lands at byte 44, never on a page
// boundary, and each batch the kernel writes ends in a partly written page; a
// large pipe makes those rare. Through copy_file_range's own small pipe the
// same copy costs about half as much again.
constexpr int kPipeCapacity = 1 << 20;

KernelPipe open_kernel_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  ::fcntl(ends[1], F_SETPIPE_SZ, kPipeCapacity);  // a smaller pipe still works, only slower
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  return {FileDescriptor{ends[0]}, FileDescriptor{ends[1]}, capacity > 0 ? static_cast<std::size_t>(capacity) : 0};
}

const KernelPipe& kernel_pipe() {
  static const KernelPipe pipe = open_kernel_pipe();
  return pipe;
}

// Writes what is still in the pipe through the buffer, so that nothing the
// source gave up is lost when the kernel will not write it itself.
std::uint64_t drain_pipe(const KernelPipe& pipe, std::size_t pending, Destination& destination, std::span<char> buffer,
                         std::uint64_t total) {
  while (pending > 0) {
    const ssize_t count = ::read(pipe.read_end.get(), buffer.data(), std::min(buffer.size(), pending));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) abandon(destination, kCannotWrite, destination.name);
    write_or_abandon(destination, buffer.data(), static_cast<std::size_t>(count), kWaveHeaderSize + total);
    pending -= static_cast<std::size_t>(count);
    total += static_cast<std::uint64_t>(count);
  }
  return total;
}

// Between two regular files the bytes go source -> pipe -> destination inside
// the kernel, never through the buffer. At the first refusal (a file system
// without splice) or failure it stops with the pipe empty and leaves the rest
// to copy_through_buffer, which carries on from the same place and reports
// whatever really fails.
std::uint64_t copy_in_kernel(int source, Destination& destination, std::span<char> buffer) {
  const KernelPipe& pipe = kernel_pipe();
  std::uint64_t total = 0;
  while (pipe.capacity > 0 && total <= kMaxDataSize) {
    const std::size_t wanted = std::min<std::uint64_t>(pipe.capacity, kMaxDataSize + 1 - total);
    const ssize_t taken = ::splice(source, nullptr, pipe.write_end.get(), nullptr, wanted, 0);
    if (taken <= 0) break;
    auto pending = static_cast<std::size_t>(taken);
    while (pending > 0) {
      auto offset = static_cast<loff_t>(kWaveHeaderSize + total);
      const ssize_t given = ::splice(pipe.read_end.get(), nullptr, destination.file.get(), &offset, pending, 0);
      if (given <= 0) return drain_pipe(pipe, pending, destination, buffer, total);
      pending -= static_cast<std::size_t>(given);
      total += static_cast<std::uint64_t>(given);
    }
    // Short: most likely the end, which the read() that follows confirms.
    if (static_cast<std::size_t>(taken) < wanted) break;
  }
  return total;
}

// Reads buffer-sized runs from the source's current position to its end. The
// last word on the end of the source is always a read() that returns 0, since
// splice may stop early or refuse on files it does not handle.
std::uint64_t copy_through_buffer(int source, const char* source_name, Destination& destination, std::span<char> buffer,
                                  std::uint64_t total) {
  for (;;) {
    // The source grew past what the format can describe.
    if (total > kMaxDataSize) abandon(destination, kTooLarge, source_name);
    const ssize_t count = ::read(source, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) abandon(destination, kCannotRead, source_name);
    if (count == 0) return total;
    write_or_abandon(destination, buffer.data(), static_cast<std::size_t>(count), kWaveHeaderSize + total);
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
  if (!buffer.empty() && destination.is_regular) total = copy_in_kernel(source.get(), destination, buffer);
  total = copy_through_buffer(source.get(), source_name, destination, buffer, total);

  set_data_size(header_template, static_cast<std::uint32_t>(total));
  const auto bytes = header_bytes(header_template);
  write_or_abandon(destination, reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0);
  source.close();
  if (!destination.file.close()) abandon(destination, kCannotWrite, destination_name);
}
