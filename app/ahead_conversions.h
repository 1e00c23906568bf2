#ifndef WAVWRAP_APP_AHEAD_CONVERSIONS_H_
#define WAVWRAP_APP_AHEAD_CONVERSIONS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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

  /// Waits for entry index, the next in order, converting entries further on
  /// meanwhile rather than sleeping: true with its complete, unseen file when
  /// it was converted ahead; false when it is left to the caller.
  bool take(std::size_t index, UnseenFile& file);

  /// Hands entry index's committed file back, before the next take, for a
  /// worker to close: closing can free a replaced file, work that need not
  /// hold up the run.
  void retire(std::size_t index, UnseenFile&& file);

  /// Stops the workers and drops what they converted ahead, leaving nothing.
  void stop();

 private:
  // An entry's slot is open until its worker is done with it, then open
  // again once the run has taken it.
  enum class State : int { kOpen, kConverted, kLeft };
  struct Slot {
    std::atomic<State> state{State::kOpen};
    // A worker's result; once taken, the committed file, which the worker
    // of the slot's next entry closes.
    UnseenFile file;
  };

  enum class RoomWait { kYes, kNo };
  void work();
  bool claim(std::size_t& index, RoomWait room_wait);
  void convert_entry(std::size_t index);
  void wait_for_room();
  bool has_room_to_resume() const;
  Slot& slot_of(std::size_t index) { return slots_[index % slot_count_]; }

  const std::vector<Conversion>& plan_;
  const WaveHeader& header_template_;
  const unsigned worker_count_;
  const std::size_t slot_count_;
  // A ring of the entries from turn_ on, as far ahead as workers may go. The
  // run and the workers hand slots over without a lock: a lock taken twice
  // for every file is what held the run up.
  const std::unique_ptr<Slot[]> slots_;
  std::atomic<std::size_t> turn_{0};  // the entry the run waits for or commits next
  std::atomic<std::size_t> next_{0};  // the next entry a worker takes up
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> room_waiters_{0};     // workers that ran out of room ahead
  std::atomic<std::uint32_t> room_freed_{0};  // changed to wake them
  std::vector<std::thread> workers_;
};

#endif  // WAVWRAP_APP_AHEAD_CONVERSIONS_H_
