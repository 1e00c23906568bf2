#include "app/ahead_conversions.h"

#include <new>
#include <system_error>
#include <utility>

#include "app/console.h"
#include "app/process_start.h"
#include "app/value_wait.h"

namespace {

// How far ahead of the run each worker may go: enough to keep them all busy
// while the run commits, little enough that a stop wastes little work.
constexpr std::size_t kEntriesAheadPerWorker = 8;

// One worker beside the run gains less than the ring costs it.
constexpr unsigned kFewestWorkers = 2;

// Waking a thread for every slot costs more than the work of one: a worker
// that waits for room is woken once this part of the ring is free.
constexpr std::size_t kRingPartsToWakeFor = 2;  // half the ring

// Nor is the closer woken for every replaced file: each one waiting holds a
// descriptor, and this many are few.
constexpr std::size_t kReplacedFilesToWakeFor = 8;

void wake(std::atomic<std::uint32_t>& signal) {
  ++signal;
  wake_all_waiting(signal);
}

}  // namespace

AheadConversions::AheadConversions(std::size_t entry_count, unsigned worker_count, Work work)
    : entry_count_(entry_count),
      worker_count_(worker_count >= kFewestWorkers ? worker_count : 0),
      slot_count_(worker_count_ * kEntriesAheadPerWorker),
      work_(std::move(work)),
      slots_(std::make_unique<Slot[]>(slot_count_)) {}

void AheadConversions::start(std::size_t first) {
  if (worker_count_ == 0) return;
  next_ = first;
  retired_ = first;
  stopping_ = false;
  closer_stopping_ = false;
  // No thread to be had: fewer workers, or none, will do; without a closer,
  // none. The closer comes last, so that no worker means no thread at all,
  // whose memory the run's own conversions might then lack.
  for (unsigned i = 0; i < worker_count_; ++i) {
    try {
      with_stops_held_off([this] { workers_.emplace_back([this] { work(); }); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers_.empty()) return;
  try {
    with_stops_held_off([this] { closer_ = std::thread([this] { close_replaced_files(); }); });
  } catch (const std::system_error&) {
    stop_workers();
  }
}

bool AheadConversions::has_room_to_resume() const { return next_ <= retired_ + slot_count_ / kRingPartsToWakeFor; }

void AheadConversions::wait_for_room() {
  ++room_waiters_;
  for (;;) {
    // Read before the check: a change after it ends the wait at once.
    const std::uint32_t seen = room_freed_;
    if (stopping_ || has_room_to_resume()) break;
    wait_while(room_freed_, seen);
  }
  --room_waiters_;
}

bool AheadConversions::claim(std::size_t& index, RoomWait room_wait) {
  index = next_;
  for (;;) {
    if (stopping_ || index >= entry_count_) return false;
    if (index >= retired_ + slot_count_) {
      if (room_wait == RoomWait::kNo) return false;
      wait_for_room();
      index = next_;
    } else if (next_.compare_exchange_weak(index, index + 1)) {
      return true;
    }
  }
}

void AheadConversions::work() {
  std::size_t index = 0;
  while (claim(index, RoomWait::kYes)) convert_entry(index);
}

void AheadConversions::convert_entry(std::size_t index) {
  Slot& slot = slot_of(index);
  // Closed here, what the slot's last entry committed: it frees nothing, and
  // a thread of its own for it cost more than the call, on two CPUs.
  slot.file = UnseenFile{};
  try {
    slot.outcome = work_(index, slot.file);
  } catch (const std::bad_alloc&) {
    // Off the run's thread memory that runs out is no message: the entry's turn redoes it.
    discard_unseen_file(slot.file);
    slot.outcome = ConversionOutcome::kLeftForItsTurn;
  }
  slot.state.store(kDone, std::memory_order_release);
  wake_all_waiting(slot.state);
}

ConversionOutcome AheadConversions::take(std::size_t index, UnseenFile& file) {
  if (workers_.empty()) return ConversionOutcome::kLeftForItsTurn;
  Slot& slot = slot_of(index);
  std::uint32_t state = slot.state.load(std::memory_order_acquire);
  while (state != kDone) {
    // Rather than sleep while a worker finishes this entry, the run takes on
    // the next one nobody has, which may be this one.
    std::size_t unclaimed = 0;
    if (claim(unclaimed, RoomWait::kNo)) {
      const ThrowOnAllocationFailure as_on_a_worker;
      convert_entry(unclaimed);
    } else {
      wait_while(slot.state, state);
    }
    state = slot.state.load(std::memory_order_acquire);
  }
  if (slot.outcome == ConversionOutcome::kConverted) file = std::move(slot.file);
  return slot.outcome;
}

void AheadConversions::retire(std::size_t index, UnseenFile&& file) {
  Slot& slot = slot_of(index);
  slot.file = std::move(file);
  if (slot.file.replaced.is_open()) {
    std::unique_lock lock(replaced_mutex_);
    replaced_.push_back(std::move(slot.file.replaced));
    const bool enough = replaced_.size() >= kReplacedFilesToWakeFor;
    lock.unlock();
    if (enough) replaced_added_.notify_one();
  }
  slot.state.store(kOpen, std::memory_order_release);
  retired_ = index + 1;
  if (room_waiters_ > 0 && has_room_to_resume()) wake(room_freed_);
}

void AheadConversions::close_replaced_files() {
  std::unique_lock lock(replaced_mutex_);
  for (;;) {
    replaced_added_.wait(lock, [this] { return closer_stopping_ || replaced_.size() >= kReplacedFilesToWakeFor; });
    std::vector<FileHandle> closing = std::exchange(replaced_, {});
    const bool last = closer_stopping_;
    lock.unlock();
    closing.clear();  // each freed here, off the run's thread
    if (last) return;
    lock.lock();
  }
}

// Once the workers are gone, every slot is the run's.
void AheadConversions::drop_what_is_left() {
  for (std::size_t i = 0; i < slot_count_; ++i) {
    Slot& slot = slots_[i];
    // Converted and never taken: dropped unseen. One committed is only closed.
    if (slot.state == kDone) discard_unseen_file(slot.file);
    slot.file = UnseenFile{};
    slot.state = kOpen;
  }
}

void AheadConversions::stop_workers() {
  stopping_ = true;
  wake(room_freed_);
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  drop_what_is_left();
}

void AheadConversions::stop() {
  if (!closer_.joinable()) return;
  stop_workers();
  {
    const std::lock_guard lock(replaced_mutex_);
    closer_stopping_ = true;
  }
  replaced_added_.notify_one();
  closer_.join();
}
