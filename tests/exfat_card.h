#ifndef WAVWRAP_TESTS_EXFAT_CARD_H_
#define WAVWRAP_TESTS_EXFAT_CARD_H_

#include <string>

/// An exFAT file system in an image in folder, on a loop device, mounted
/// through FUSE as a recorder's card often is; unmounted and freed at scope
/// end. Needs root, loop devices, FUSE, mkfs.exfat and mount.exfat-fuse.
class ExfatCard {
 public:
  explicit ExfatCard(const std::string& folder);
  ExfatCard(const ExfatCard&) = delete;
  ExfatCard& operator=(const ExfatCard&) = delete;
  ~ExfatCard();

  /// Empty once mounted; else what was missing.
  [[nodiscard]] const std::string& why_not() const { return why_not_; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string loop_device_;
  bool mounted_ = false;
  std::string why_not_;
};

#endif  // WAVWRAP_TESTS_EXFAT_CARD_H_
