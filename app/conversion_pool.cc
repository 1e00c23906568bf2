#include "app/conversion_pool.h"

#include <new>
#include <system_error>
#include <utility>

namespace {

// Fewer than two workers gain little over the run converting while it waits,
// and a lone thread's stack and buffers are what a run short of memory lacks.
constexpr unsigned kFewestWorkers = 2;

}  // namespace

ConversionPool::ConversionPool(std::size_t entry_count, unsigned worker_count, ConverterBuffers& run_buffers,
                               EntrySteps steps)
    : entry_count_(entry_count), steps_(std::move(steps)), run_buffers_(run_buffers) {
  if (worker_count < kFewestWorkers) return;
  // Had here, so that memory that runs out means fewer workers, never a
  // failed file; a worker's pipe comes with its first large file.
  try {
    for (unsigned i = 0; i < worker_count; ++i) buffers_.push_back(std::make_unique<ConverterBuffers>());
  } catch (const std::bad_alloc&) {
  }
  if (buffers_.size() >= kFewestWorkers) {
    try {
      slots_ = std::make_unique<Slot[]>(buffers_.size() * kEntriesAheadPerWorker);
      slot_count_ = buffers_.size() * kEntriesAheadPerWorker;
      workers_.reserve(buffers_.size());
      for (const std::unique_ptr<ConverterBuffers>& buffers : buffers_) {
        ConverterBuffers* const own = buffers.get();
        workers_.emplace_back([this, own] { work(*own); });
      }
    } catch (const std::system_error&) {  // no thread to be had: fewer workers will do
    } catch (const std::bad_alloc&) {
    }
  }
  // Buffers no thread has are memory the run's own conversions may lack.
  if (workers_.size() < kFewestWorkers) end();
  buffers_.resize(workers_.size());
}

std::optional<Failure> ConversionPool::next(std::size_t index) {
  if (workers_.empty()) return steps_.convert_alone(index);
  try {
    return take_in_turn(index);
  } catch (const std::bad_alloc&) {
    // Without the workers, memory is really short: the run ends with its message.
    end();
    return steps_.convert_alone(index);
  }
}

// A failure the files beside it may have caused is converted again alone,
// to fail, if at all, as it would one file at a time. Paused first either
// way, so that no worker's file is left when the run ends at a failure.
std::optional<Failure> ConversionPool::take_in_turn(std::size_t index) {
  UnseenFile file;
  const AheadOutcome ahead = take(index, file);
  std::optional<Failure> failure;
  if (ahead.outcome == ConversionOutcome::kConverted) {
    failure = steps_.commit(index, file);
    if (!failure) {
      retire(index, std::move(file));
      return std::nullopt;
    }
  }
  pause();
  const FailureCause cause = failure ? failure->cause : ahead.cause;
  if (cause == FailureCause::kOwn) return failure ? failure : steps_.report_own_failure(index, ahead);
  failure = steps_.convert_alone(index);
  // Only once the journal is written do the blocks just freed count.
  if (failure && failure->cause == FailureCause::kNoRoom) {
    sync_folder_file_system();
    failure = steps_.convert_alone(index);
  }
  if (failure) return failure;
  // A disk with no room for files side by side may be near full: the rest
  // goes one at a time, to stop where one at a time stops.
  if (cause == FailureCause::kNoRoom) {
    end();
  } else {
    resume(index + 1);
  }
  return std::nullopt;
}

void ConversionPool::end() {
  if (!workers_.empty()) {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    claimable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    drop_what_is_ahead();
  }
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
  }
}

// Called and left with the lock held; converts without it.
void ConversionPool::convert_next(std::unique_lock<std::mutex>& lock, ConverterBuffers& buffers) {
  const std::size_t index = next_++;
  Slot& slot = slot_of(index);
  slot.state = State::kClaimed;
  ++busy_;
  // Woken one at a time, each waking the next: the run, whose commits every
  // file waits for, never pays for waking many.
  const bool wake_another = idle_ > 0 && can_claim();
  lock.unlock();
  if (wake_another) claimable_.notify_one();
  // Closed here, what the slot's last entry committed: by whoever converts next.
  slot.file = UnseenFile{};
  AheadOutcome ahead;
  try {
    ahead = steps_.convert_ahead(index, buffers, slot.file);
  } catch (const std::bad_alloc&) {
    // Memory that runs out ahead is no failure: the entry's turn redoes it.
    discard_unseen_file(slot.file);
    ahead = {ConversionOutcome::kCannotWrite, FailureCause::kMayPass};
  }
  lock.lock();
  slot.ahead = ahead;
  slot.state = State::kDone;
  --busy_;
  if (awaited_ == index || (busy_ == 0 && paused_)) done_.notify_one();
}

AheadOutcome ConversionPool::take(std::size_t index, UnseenFile& file) {
  Slot& slot = slot_of(index);
  std::unique_lock lock(mutex_);
  while (slot.state != State::kDone) {
    // Rather than sleep, the run converts the next entry nobody has: on few
    // CPUs, a run that only waits leaves one of them idle.
    if (can_claim()) {
      convert_next(lock, run_buffers_);
      continue;
    }
    awaited_ = index;
    done_.wait(lock, [&slot] { return slot.state == State::kDone; });
    awaited_ = kNoEntry;
  }
  file = std::move(slot.file);
  return slot.ahead;
}

// The committed file goes back to its slot, for its next converter to close
// with any file it replaced, whose freeing would hold the run up.
void ConversionPool::retire(std::size_t index, UnseenFile&& file) {
  Slot& slot = slot_of(index);
  const std::lock_guard lock(mutex_);
  slot.file = std::move(file);
  slot.state = State::kFree;
  retired_ = index + 1;
  // Waking a worker per free slot costs more than its work: they are woken
  // once half the slots are free, or every entry left has one.
  const std::size_t free_slots = retired_ + slot_count_ - next_;
  if (idle_ > 0 && (free_slots >= slot_count_ / 2 || next_ + free_slots >= entry_count_)) claimable_.notify_one();
}

// Lets each worker finish its entry, drops every file made ahead, and keeps
// the workers waiting, so that the run's own conversion has the folder alone.
void ConversionPool::pause() {
  {
    std::unique_lock lock(mutex_);
    paused_ = true;
    done_.wait(lock, [this] { return busy_ == 0; });
  }
  drop_what_is_ahead();
}

void ConversionPool::resume(std::size_t first) {
  {
    const std::lock_guard lock(mutex_);
    next_ = first;
    retired_ = first;
    paused_ = false;
  }
  claimable_.notify_all();
}

// Only while no worker converts: every slot is the run's. A file never taken
// is dropped unseen; one committed is only closed.
void ConversionPool::drop_what_is_ahead() {
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < slot_count_; ++i) {
    Slot& slot = slots_[i];
    slot.file = UnseenFile{};
    slot.state = State::kFree;
  }
}
