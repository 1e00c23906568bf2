#ifndef WAVWRAP_APP_AHEAD_CONVERSIONS_H_
#define WAVWRAP_APP_AHEAD_CONVERSIONS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wave/file_system.h"
#include "wave/wave_writer.h"

/// Worker threads that convert the entries of a run ahead of their turn, each
/// into a file nobody sees until the run commits it, in listing order. A
/// committed file is closed by the next converter of its slot (the last
/// slot-count files by stop), which frees nothing; one more thread closes the
/// files that committed ones replaced, whose freeing would hold the run up.
/// With fewer than two workers nothing runs ahead.
class AheadConversions {
 public:
  /// Converts entry index ahead of its turn into file; runs on several threads at once.
  using Work = std::function<ConversionOutcome(std::size_t index, UnseenFile& file)>;

  AheadConversions(std::size_t entry_count, unsigned worker_count, Work work);
  AheadConversions(const AheadConversions&) = delete;
  AheadConversions& operator=(const AheadConversions&) = delete;
  ~AheadConversions() { stop(); }

  /// Sets the workers on the entries from first on.
  void start(std::size_t first);

  /// Waits for entry index, the next in order, converting entries further on
  /// meanwhile rather than sleeping: what its conversion ahead came to, with
  /// its unseen file when converted; kLeftForItsTurn when nothing runs ahead.
  /// After anything but kConverted, stop before the next take.
  [[nodiscard]] ConversionOutcome take(std::size_t index, UnseenFile& file);

  /// Hands entry index's committed file back, before the next take: its
  /// slot's next converter closes it, and the closer a file it replaced.
  void retire(std::size_t index, UnseenFile&& file);

  /// Stops every thread and drops what was converted ahead, leaving nothing.
  void stop();

 private:
  // The ring: entry i has slot i % slot count. A slot passes from hand to hand
  // in one order, each hand releasing it through its state:
  //   kOpen  the one converter that claimed the entry (a worker, or the run
  //          meanwhile) closes the committed file the slot still holds, then
  //          writes its outcome and file;
  //   kDone  the run takes them, commits, and puts the file back, opening
  //          the slot again; what the file replaced goes to the closer.
  // Entry i is claimed only once entry i - slot count is retired, so no slot
  // is ever in two hands; after stop every slot is open and empty.
  enum State : std::uint32_t { kOpen, kDone };
  struct Slot {
    std::atomic<std::uint32_t> state{kOpen};
    ConversionOutcome outcome = ConversionOutcome::kLeftForItsTurn;
    UnseenFile file;
  };

  enum class RoomWait { kYes, kNo };
  void work();
  void stop_workers();
  void close_replaced_files();
  void drop_what_is_left();
  [[nodiscard]] bool claim(std::size_t& index, RoomWait room_wait);
  void convert_entry(std::size_t index);
  void wait_for_room();
  [[nodiscard]] bool has_room_to_resume() const;
  Slot& slot_of(std::size_t index) { return slots_[index % slot_count_]; }

  const std::size_t entry_count_;
  const unsigned worker_count_;
  const std::size_t slot_count_;
  const Work work_;
  // The run and the workers hand slots over without a lock: a lock taken
  // twice for every file is what held the run up.
  const std::unique_ptr<Slot[]> slots_;
  std::atomic<std::size_t> next_{0};     // the next entry a converter takes up
  std::atomic<std::size_t> retired_{0};  // every entry before it is done with
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> room_waiters_{0};     // workers that ran out of room ahead
  std::atomic<std::uint32_t> room_freed_{0};  // changed to wake them
  std::vector<std::thread> workers_;
  // Replaced files, for the closer to close; only a rerun over old files has any.
  std::mutex replaced_mutex_;
  std::condition_variable replaced_added_;
  std::vector<FileHandle> replaced_;
  bool closer_stopping_ = false;  // under replaced_mutex_
  std::thread closer_;
};

#endif  // WAVWRAP_APP_AHEAD_CONVERSIONS_H_
