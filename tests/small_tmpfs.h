#ifndef WAVWRAP_TESTS_SMALL_TMPFS_H_
#define WAVWRAP_TESTS_SMALL_TMPFS_H_

#include <string>

/// A tmpfs of size (as mount's size= reads it) mounted on a new folder at
/// path, so that a run can fill it; unmounted at scope end. Mounting needs root.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& path, const char* size);
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  ~SmallTmpfs();

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

#endif  // WAVWRAP_TESTS_SMALL_TMPFS_H_
