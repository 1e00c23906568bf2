#ifndef WAVWRAP_APP_AHEAD_CONVERSIONS_H_
#define WAVWRAP_APP_AHEAD_CONVERSIONS_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "app/conversion.h"
#include "wave/file_system.h"
#include "wave/wave_header.h"

/// Worker threads that convert the entries of a plan ahead of their turn,
/// each into a file nobody sees until the run commits it, in listing order.
/// With fewer than two workers nothing runs ahead.
class AheadConversions {
 public:
  AheadConversions(const std::vector<Conversion>& plan, const WaveHeader& header_template, unsigned worker_count);
  AheadConversions(const AheadConversions&) = delete;
  AheadConversions& operator=(const AheadConversions&) = delete;
  ~AheadConversions() { stop(); }

  /// Sets the workers on the entries from first on.
  void start(std::size_t first);

  /// Waits for entry index, the next in order: true with its complete, unseen
  /// file when a worker converted it; false when it is left to the caller.
  bool take(std::size_t index, UnseenFile& file);

  /// Hands a committed file back, for a worker to close: closing can free a
  /// replaced file, work that need not hold up the run.
  void retire(UnseenFile&& file);

  /// Stops the workers and drops what they converted ahead, leaving nothing.
  void stop();

 private:
  enum class State { kOpen, kWorking, kConverted, kLeft };
  struct Slot {
    State state = State::kOpen;
    UnseenFile file;
  };

  void work();
  Slot& slot_of(std::size_t index) { return slots_[index % slots_.size()]; }
  // How many more entries workers may take up before they are too far ahead.
  std::size_t room() const { return turn_ + slots_.size() - next_; }
  bool has_room() const { return next_ < plan_.size() && room() > 0; }

  const std::vector<Conversion>& plan_;
  const WaveHeader& header_template_;
  const unsigned worker_count_;
  std::mutex mutex_;
  std::condition_variable work_open_;  // for the workers: an entry to take up, or the stop
  std::condition_variable work_done_;  // for the run: an entry converted or left
  std::vector<Slot> slots_;            // a ring: entries from turn_ on, as far ahead as workers may go
  std::size_t turn_ = 0;               // the entry the run waits for or commits next
  std::size_t next_ = 0;               // the next entry a worker takes up
  bool stopping_ = false;
  std::vector<UnseenFile> retired_;
  std::vector<std::thread> workers_;
};

#endif  // WAVWRAP_APP_AHEAD_CONVERSIONS_H_
