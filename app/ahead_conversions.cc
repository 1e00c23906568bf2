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
      slots_(worker_count_ * kEntriesAheadPerWorker) {}

void AheadConversions::start(std::size_t first) {
  {
    const std::lock_guard lock(mutex_);
    turn_ = next_ = first;
    stopping_ = false;
  }
  for (unsigned i = 0; i < worker_count_; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer workers, or none, will do
    }
  }
}

void AheadConversions::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!stopping_ && !has_room()) {
      work_open_.wait(
          lock, [this] { return stopping_ || (next_ < plan_.size() && room() >= slots_.size() / kRoomToResume); });
    }
    if (stopping_) return;
    const std::size_t index = next_++;
    slot_of(index).state = State::kWorking;
    std::vector<UnseenFile> to_close = std::exchange(retired_, {});
    lock.unlock();
    to_close.clear();
    UnseenFile file;
    const Conversion& conversion = plan_[index];
    const bool converted =
        convert_ahead(conversion.source_name.c_str(), conversion.destination_name.c_str(), header_template_, file);
    lock.lock();
    Slot& slot = slot_of(index);
    slot.file = std::move(file);
    slot.state = converted ? State::kConverted : State::kLeft;
    if (index == turn_) work_done_.notify_one();
  }
}

bool AheadConversions::take(std::size_t index, UnseenFile& file) {
  if (workers_.empty()) return false;
  std::unique_lock lock(mutex_);
  turn_ = index;
  if (room() == slots_.size() / kRoomToResume) work_open_.notify_all();
  Slot& slot = slot_of(index);
  work_done_.wait(lock, [&slot] { return slot.state == State::kConverted || slot.state == State::kLeft; });
  const bool converted = slot.state == State::kConverted;
  if (converted) file = std::move(slot.file);
  slot.state = State::kOpen;
  return converted;
}

void AheadConversions::retire(UnseenFile&& file) {
  if (workers_.empty()) return;  // closed right here, then
  const std::lock_guard lock(mutex_);
  retired_.push_back(std::move(file));
}

void AheadConversions::stop() {
  if (workers_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_open_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  retired_.clear();
  for (Slot& slot : slots_) {
    if (slot.state == State::kConverted) discard_unseen_file(slot.file);
    slot.state = State::kOpen;
  }
}
