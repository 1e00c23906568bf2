#ifndef WAVWRAP_WAVE_FILE_SYSTEM_KIND_LINUX_H_
#define WAVWRAP_WAVE_FILE_SYSTEM_KIND_LINUX_H_

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "wave/file_handle.h"

/// A device a question about its file system was answered yes for, kept for the run.
class KnownDevice {
 public:
  /// Whether file, on device (its own), is on a file system of one of kinds
  /// (statfs magic numbers); asked of the kernel until the answer is yes.
  [[nodiscard]] bool is_of(const FileHandle& file, std::uint64_t device, std::initializer_list<long> kinds);

 private:
  std::atomic<std::uint64_t> device_{~std::uint64_t{0}};
};

#endif  // WAVWRAP_WAVE_FILE_SYSTEM_KIND_LINUX_H_
