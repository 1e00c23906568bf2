#ifndef WAVWRAP_TESTS_LOOP_DISK_H_
#define WAVWRAP_TESTS_LOOP_DISK_H_

#include <string>

/// A small file system in an image in folder, on a loop device that says it
/// does not rotate (so that the run converts several files at once there)
/// unless the kind turns, mounted at folder/disk; unmounted and freed at
/// scope end. Needs root, loop devices and the kind's tools.
class LoopDisk {
 public:
  enum class Kind {
    kExfatThroughFuse,  // as a recorder's card is often mounted: 16 MiB
    kSmallExt4,         // 8 MiB unless told, in 1 KiB blocks, no reserve, its directories hashed alike every time
    kTurningExt4,       // the same on a device that says it rotates, as a spinning disk does
  };

  LoopDisk(const std::string& folder, Kind kind, const std::string& size = {});
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;
  ~LoopDisk();

  /// Empty once mounted; else what was missing.
  [[nodiscard]] const std::string& why_not() const { return why_not_; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string loop_device_;
  bool mounted_ = false;
  std::string why_not_;
};

#endif  // WAVWRAP_TESTS_LOOP_DISK_H_
