#ifndef WAVWRAP_WAVE_FILE_DESCRIPTOR_H_
#define WAVWRAP_WAVE_FILE_DESCRIPTOR_H_

#include <unistd.h>

#include <utility>

/// Owns one open file descriptor and closes it when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() { close(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  /// Closes now; true unless the kernel reports a failure (a late write error, say).
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

#endif  // WAVWRAP_WAVE_FILE_DESCRIPTOR_H_
