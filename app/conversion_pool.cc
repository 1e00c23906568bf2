#include "app/conversion_pool.h"

#include <new>
#include <system_error>
#include <utility>

namespace {

// How far ahead of the run each worker may go: enough to keep them all busy
// while the run commits, little enough that a pause wastes little work.
constexpr std::size_t kEntriesAheadPerWorker = 8;

// One worker gains nothing: the run would only wait for it.
constexpr unsigned kFewestWorkers = 2;

}  // namespace

ConversionPool::ConversionPool(std::size_t entry_count, unsigned worker_count, ConverterBuffers& run_buffers,
                               Work convert)
    : entry_count_(entry_count), work_(std::move(convert)), run_buffers_(run_buffers) {
  if (worker_count < kFewestWorkers) return;
  // Each worker's buffers are had before it starts, on this thread, so that
  // memory that runs out means fewer workers, never a failed file. Its
  // kernel pipe comes with its first large file: descriptors held for
  // nothing would be what the run's own conversions lack.
  try {
    for (unsigned i = 0; i < worker_count; ++i) buffers_.push_back(std::make_unique<ConverterBuffers>());
  } catch (const std::bad_alloc&) {
  }
  if (buffers_.size() < kFewestWorkers) {
    buffers_.clear();
    return;
  }
  slot_count_ = buffers_.size() * kEntriesAheadPerWorker;
  slots_ = std::make_unique<Slot[]>(slot_count_);
  workers_.reserve(buffers_.size());
  for (const std::unique_ptr<ConverterBuffers>& buffers : buffers_) {
    try {
      workers_.emplace_back([this, &buffers] { work(*buffers); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer workers will do
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

void ConversionPool::end() {
  if (workers_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  claimable_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  drop_what_is_ahead();
  slots_.reset();
  slot_count_ = 0;
  buffers_.clear();
}

bool ConversionPool::can_claim() const { return !paused_ && next_ < entry_count_ && next_ < retired_ + slot_count_; }

void ConversionPool::work(ConverterBuffers& buffers) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    claimable_.wait(lock, [this] { return ending_ || can_claim(); });
    --idle_;
    if (ending_) return;
    convert_next(lock, buffers);
    lock.lock();
  }
}

void ConversionPool::convert_next(std::unique_lock<std::mutex>& lock, ConverterBuffers& buffers) {
  const std::size_t index = next_++;
  Slot& slot = slot_of(index);
  slot.state.store(State::kClaimed);
  ++busy_;
  // Woken one at a time, each waking the next while there is room: the
  // run, whose commits every file waits for, never pays for waking many.
  const bool wake_another = idle_ > 0 && can_claim();
  lock.unlock();
  if (wake_another) claimable_.notify_one();
  // Closed here, what the slot's last entry committed: off the run's thread.
  slot.file = UnseenFile{};
  AheadOutcome ahead;
  try {
    ahead = work_(index, buffers, slot.file);
  } catch (const std::bad_alloc&) {
    // Memory that runs out ahead is no failure: the entry's turn redoes it.
    discard_unseen_file(slot.file);
    ahead.may_pass = true;
  }
  slot.ahead = ahead;
  // Handed over without the lock, which every file would otherwise take
  // twice more. Each side stores then loads (sequentially consistent), so
  // either the run sees the entry done, or this worker sees it awaited and
  // wakes it, under the lock the run waits with.
  slot.state.store(State::kDone);
  const bool last_of_a_pause = --busy_ == 0 && paused_.load();
  if (awaited_.load() == index || last_of_a_pause) {
    const std::lock_guard wake_under(mutex_);
    done_.notify_one();
  }
}

std::optional<ConversionOutcome> ConversionPool::take(std::size_t index, UnseenFile& file) {
  if (workers_.empty()) return std::nullopt;
  Slot& slot = slot_of(index);
  while (slot.state.load() != State::kDone) {
    std::unique_lock lock(mutex_);
    // Rather than sleep while a worker finishes this entry, the run converts
    // the next one nobody has, this one if nobody has it yet: on few CPUs,
    // a run that only waits and commits leaves one of them idle.
    if (can_claim()) {
      convert_next(lock, run_buffers_);
      continue;
    }
    awaited_.store(index);
    done_.wait(lock, [&slot] { return slot.state.load() == State::kDone; });
    awaited_.store(kNoEntry);
  }
  if (slot.ahead.may_pass) return std::nullopt;
  if (slot.ahead.outcome == ConversionOutcome::kConverted) file = std::move(slot.file);
  return slot.ahead.outcome;
}

void ConversionPool::retire(std::size_t index, UnseenFile&& file) {
  Slot& slot = slot_of(index);
  slot.file = std::move(file);  // a done slot is the run's alone
  slot.state.store(State::kFree);
  // Without the lock, which every worker takes to claim: a worker about to
  // sleep counts itself idle before it looks at retired_, and this looks at
  // idle_ after retired_, so either it sees the room or it is woken.
  retired_.store(index + 1);
  if (idle_.load() == 0) return;
  // Waking a worker for every free slot costs more than the work of one:
  // sleeping workers are woken once half the slots are free, or every entry
  // left has one; the first wakes the next.
  const std::size_t next = next_.load();
  const std::size_t free_slots = index + 1 + slot_count_ - next;
  if (free_slots >= slot_count_ / 2 || next + free_slots >= entry_count_) {
    const std::lock_guard wake_under(mutex_);
    claimable_.notify_one();
  }
}

void ConversionPool::pause() {
  if (workers_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    paused_.store(true);
    done_.wait(lock, [this] { return busy_.load() == 0; });
  }
  drop_what_is_ahead();
}

void ConversionPool::resume(std::size_t first) {
  if (workers_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    next_ = first;
    retired_ = first;
    paused_ = false;
  }
  claimable_.notify_all();
}

// Only while no worker converts: every slot is the run's.
void ConversionPool::drop_what_is_ahead() {
  for (std::size_t i = 0; i < slot_count_; ++i) {
    Slot& slot = slots_[i];
    // Replaced, a file converted and never taken is dropped unseen; one committed is only closed.
    slot.file = UnseenFile{};
    slot.state = State::kFree;
  }
}
