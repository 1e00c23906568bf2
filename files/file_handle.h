#ifndef WAVWRAP_FILES_FILE_HANDLE_H_
#define WAVWRAP_FILES_FILE_HANDLE_H_

#include <cstdint>
#include <utility>

/// Owns one open file of the platform (a descriptor, or a Windows handle) and
/// closes it when it goes out of scope.
class FileHandle {
 public:
  using Native = std::intptr_t;
  // Neither a descriptor nor a handle is ever -1 when open.
  static constexpr Native kNone = -1;

  FileHandle() = default;
  explicit FileHandle(Native native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      (void)close();  // a handle given up unchecked: its owner closes explicitly where it matters
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { (void)close(); }

  Native get() const { return native_; }
  bool is_open() const { return native_ != kNone; }

  /// Closes now; true unless the platform reports a failure (a late write error, say).
  [[nodiscard]] bool close();

 private:
  Native native_ = kNone;
};

#endif  // WAVWRAP_FILES_FILE_HANDLE_H_
