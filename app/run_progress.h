#ifndef WAVWRAP_APP_RUN_PROGRESS_H_
#define WAVWRAP_APP_RUN_PROGRESS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/conversion.h"

/// The numbers of the progress line, with units and no words: bytes done of
/// the total, percent, rate and time left. The total is at least done.
[[nodiscard]] std::string progress_numbers(std::uint64_t done, std::uint64_t total, double bytes_per_second);

/// The run's progress, where standard error is a terminal (a Windows
/// console) and no further: once the run has lasted a second, one line
/// redrawn a few times a second, erased before each message and for good
/// when the run ends. Every converter counts what it copies; with no terminal
/// there is no thread and nothing to count (counted() is false).
class RunProgress {
 public:
  explicit RunProgress(const std::vector<Conversion>& plan);
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;
  /// Stops the drawing and erases the line.
  ~RunProgress();

  [[nodiscard]] bool counted() const { return drawer_.joinable(); }

  /// Bytes of any file, now in its destination.
  void add_copied(std::uint64_t bytes);
  /// A large file's copy, under way from begin_copy to end_copy: one that
  /// lasts has its name on the line. name outlives the copy.
  void begin_copy(const std::string& name);
  void end_copy(const std::string& name);

 private:
  struct Copy {
    const std::string* name;
    std::chrono::steady_clock::time_point begun;
  };

  void draw_until_ended();
  [[nodiscard]] bool wait_for(std::chrono::steady_clock::duration time);

  const std::vector<Conversion>& plan_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::uint64_t done_ = 0;
  std::vector<Copy> copies_;
  std::thread drawer_;
};

/// The line on the terminal, under OutputWriteLock: erased before a message,
/// and for good as the run ends, stops or fails, so that none is drawn after.
void erase_progress_line();
void end_progress_line();

#endif  // WAVWRAP_APP_RUN_PROGRESS_H_
