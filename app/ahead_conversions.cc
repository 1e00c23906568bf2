#include "app/ahead_conversions.h"

#include <system_error>
#include <utility>

#include "wave/wave_writer.h"

namespace {

// How far ahead of the run each worker may go: enough to keep them all busy
// while the run commits, little enough that a stop wastes little work.
constexpr std::size_t kEntriesAheadPerWorker = 8;

// Workers that ran out of room ahead wait until this much of it is free
// again: waking one for every entry the run commits costs more than a commit.
constexpr std::size_t kRoomToResume = 2;  // as a fraction of the whole

}  // namespace

AheadConversions::AheadConversions(const std::vector<Conversion>& plan, const WaveHeader& header_template,
                                   unsigned worker_count)
    : plan_(plan),
      header_template_(header_template),
      worker_count_(worker_count >= 2 ? worker_count : 0),
      slot_count_(worker_count_ * kEntriesAheadPerWorker),
      slots_(std::make_unique<Slot[]>(slot_count_)) {}

void AheadConversions::start(std::size_t first) {
  turn_ = first;
  next_ = first;
  stopping_ = false;
  for (unsigned i = 0; i < worker_count_; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer workers, or none, will do
    }
  }
}

bool AheadConversions::has_room_to_resume() const { return next_ <= turn_ + slot_count_ / kRoomToResume; }

void AheadConversions::wait_for_room() {
  ++room_waiters_;
  for (;;) {
    // Read before the check: a change after it ends the wait at once.
    const std::uint32_t seen = room_freed_;
    if (stopping_ || has_room_to_resume()) break;
    room_freed_.wait(seen);
  }
  --room_waiters_;
}

bool AheadConversions::claim(std::size_t& index, RoomWait room_wait) {
  index = next_;
  for (;;) {
    if (stopping_ || index >= plan_.size()) return false;
    if (index >= turn_ + slot_count_) {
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
  slot.file = UnseenFile{};  // what the run committed from this slot, closed here rather than there
  UnseenFile file;
  const Conversion& conversion = plan_[index];
  // A name the listing lacked rarely turns up before the commit, which finds it then.
  const NameLookup lookup = conversion.destination_listed ? NameLookup::kNow : NameLookup::kAtCommit;
  const bool converted = convert_ahead(conversion.source_name.c_str(), conversion.destination_name.c_str(),
                                       header_template_, lookup, file);
  slot.file = std::move(file);
  slot.state.store(converted ? State::kConverted : State::kLeft, std::memory_order_release);
  slot.state.notify_one();
}

bool AheadConversions::take(std::size_t index, UnseenFile& file) {
  if (workers_.empty()) return false;
  turn_ = index;
  if (room_waiters_ > 0 && has_room_to_resume()) {
    ++room_freed_;
    room_freed_.notify_all();
  }
  Slot& slot = slot_of(index);
  State state = slot.state.load(std::memory_order_acquire);
  while (state == State::kOpen) {
    // Rather than sleep while a worker finishes this entry, the run takes on one further on.
    std::size_t further = 0;
    if (claim(further, RoomWait::kNo)) {
      convert_entry(further);
    } else {
      slot.state.wait(State::kOpen, std::memory_order_acquire);
    }
    state = slot.state.load(std::memory_order_acquire);
  }
  const bool converted = state == State::kConverted;
  if (converted) file = std::move(slot.file);
  slot.state.store(State::kOpen, std::memory_order_relaxed);  // published by the next turn_
  return converted;
}

void AheadConversions::retire(std::size_t index, UnseenFile&& file) { slot_of(index).file = std::move(file); }

void AheadConversions::stop() {
  if (workers_.empty()) return;
  stopping_ = true;
  ++room_freed_;
  room_freed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  for (std::size_t i = 0; i < slot_count_; ++i) {
    Slot& slot = slots_[i];
    // Converted and never taken: dropped unseen. Anything else was committed.
    if (slot.state == State::kConverted) discard_unseen_file(slot.file);
    slot.file = UnseenFile{};
    slot.state = State::kOpen;
  }
}
