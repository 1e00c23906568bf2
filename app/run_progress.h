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
#include "files/file_system.h"

/// The numbers of the progress line, with units and no words: bytes done of
/// the total, percent, rate and time left. The total is at least done.
[[nodiscard]] std::string progress_numbers(std::uint64_t done, std::uint64_t total, double bytes_per_second);

/// The run's progress, watched where standard error is a terminal (a Windows
/// console) and nowhere else: once the run has lasted a second, one line
/// redrawn a few times a second from a thread of its own, and erased for
/// good when the run ends. Unwatched, there is no thread, nothing is counted
/// and every call costs a test.
class RunProgress {
 public:
  /// One conversion's copy, while it lasts: its destination's name on the
  /// line once it has lasted, its bytes counted for its entry. A conversion
  /// made again (alone, after one ahead was dropped) counts anew.
  class WatchedCopy {
   public:
    WatchedCopy(const WatchedCopy&) = delete;
    WatchedCopy& operator=(const WatchedCopy&) = delete;
    ~WatchedCopy();

    /// What the copy loops tell: empty where unwatched.
    [[nodiscard]] CopyCounter counter() const;

   private:
    friend class RunProgress;
    WatchedCopy(RunProgress* progress, std::size_t index);
    RunProgress* progress_;  // nullptr: unwatched
    std::size_t index_;      // in the plan
  };

  /// For plan, converted by at most converters threads at once.
  RunProgress(const std::vector<Conversion>& plan, unsigned converters);
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;
  /// Stops the drawing and erases the line.
  ~RunProgress();

  /// conversion, one of the plan's.
  [[nodiscard]] WatchedCopy watch_copy(const Conversion& conversion);

 private:
  struct Copy {
    std::size_t index;
    std::chrono::steady_clock::time_point begun;
  };

  [[nodiscard]] bool watched() const { return drawer_.joinable(); }
  void draw_until_ended();
  [[nodiscard]] bool wait_for(std::chrono::steady_clock::duration time);

  const std::vector<Conversion>& plan_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::uint64_t done_ = 0;             // the sum of the entries' counts
  std::vector<std::uint64_t> copied_;  // each entry's bytes, of its last conversion
  std::vector<Copy> copies_;
  std::thread drawer_;
};

#endif  // WAVWRAP_APP_RUN_PROGRESS_H_
