#ifndef WAVWRAP_TESTS_HIDDEN_FILE_FOLDER_H_
#define WAVWRAP_TESTS_HIDDEN_FILE_FOLDER_H_

#include <optional>
#include <string>

#include "tests/folder_state.h"
#include "tests/loop_disk.h"
#include "tests/tool_run.h"

// A folder where this build gives files ahead hidden names: in memory where
// it gives every file one, else on an exFAT card, which makes no unnamed
// file. Its path is empty, and why_not says why, where neither is to be had.
class FolderOfHiddenFiles {
 public:
  explicit FolderOfHiddenFiles(const std::string& scratch) {
    if (kNamedTemporaries) {
      path_ = memory_folder();
      if (path_.empty()) why_not_ = "no tmpfs at /dev/shm";
      return;
    }
    // Room for the largest fixture's files, as many again and more: a run
    // that may fill the card goes one at a time.
    card_.emplace(scratch, LoopDisk::Kind::kExfatThroughFuse, "192M");
    if (card_->why_not().empty()) {
      path_ = card_->path();
    } else {
      why_not_ = card_->why_not();
    }
  }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& why_not() const { return why_not_; }

 private:
  std::optional<LoopDisk> card_;
  std::string path_;
  std::string why_not_;
};

#endif  // WAVWRAP_TESTS_HIDDEN_FILE_FOLDER_H_
