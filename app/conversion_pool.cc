#include "app/conversion_pool.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "app/process_start.h"

namespace {

// Fewer than two workers gain little over the run converting while it waits,
// and a lone thread's stack and buffers are what a run short of memory lacks.
constexpr unsigned kFewestWorkers = 2;

// What the workers and the run hold beside the files ahead: a source, a file
// being written and a pipe each, and a few more.
constexpr std::size_t kDescriptorsKeptPerThread = 8;

// A file ahead may hold two descriptors, its own and the file it replaces: as
// many ahead as the process may hold, but at least one a worker, past which
// a file that cannot be opened waits for its turn.
std::size_t slots_for(std::size_t workers, std::size_t entries_ahead_per_worker) {
  const std::size_t allowed = open_files_allowed();
  const std::size_t kept = kDescriptorsKeptPerThread * (workers + 1);
  const std::size_t held = allowed > kept ? (allowed - kept) / 2 : 0;
  return std::clamp(held, workers, workers * entries_ahead_per_worker);
}

}  // namespace

ConversionPool::ConversionPool(std::size_t entry_count, unsigned worker_count, std::size_t entries_ahead_per_worker,
                               ConverterBuffers& run_buffers, EntrySteps steps)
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
      slot_count_ = slots_for(buffers_.size(), entries_ahead_per_worker);
      slots_ = std::make_unique<Slot[]>(slot_count_);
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
  if (workers_.size() < kFewestWorkers) {
    end();
  } else {
    resume(0);
  }
  buffers_.resize(workers_.size());
}

std::optional<Failure> ConversionPool::next(std::size_t index) {
  if (workers_.empty()) return steps_.convert_alone(index);
  try {
    return take_in_turn(index);
  } catch (const std::bad_alloc&) {
    return convert_alone_from_now_on(index);
  }
}

// Where memory runs out, whose stacks and buffers the workers may hold.
// Without them, memory is really short: the run ends with its message.
std::optional<Failure> ConversionPool::convert_alone_from_now_on(std::size_t index) {
  end();
  return steps_.convert_alone(index);
}

// A failure the files beside it may have caused is converted again alone,
// to fail, if at all, as it would one file at a time. Paused first either
// way, so that no worker's file is left when the run ends at a failure.
std::optional<Failure> ConversionPool::take_in_turn(std::size_t index) {
  AheadOutcome ahead;
  std::optional<Failure> failure;
  bool commit_out_of_memory = false;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (committed_ > index) return std::nullopt;
      if (turn_decided(index)) {
        const Slot& slot = slot_of(index);
        if (slot.state != State::kDone || slot.ahead.outcome != ConversionOutcome::kConverted) break;
        commit_in_turn(lock, index + 1);
        continue;
      }
      // Rather than sleep, the run converts the next entry nobody has: on few
      // CPUs, a run that only waits leaves one of them idle.
      if (can_claim()) {
        convert_next(lock, run_buffers_);
        continue;
      }
      awaited_ = index;
      done_.wait(lock, [this, index] { return turn_decided(index); });
      awaited_ = kNoEntry;
    }
    const Slot& slot = slot_of(index);
    ahead = slot.ahead;
    if (slot.state == State::kCommitFailed) {
      failure = slot.commit_failure;
      commit_out_of_memory = !failure;
    }
  }
  if (commit_out_of_memory) return convert_alone_from_now_on(index);  // as if on this thread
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

// Whether the run, waiting for entry index, has its answer: committed, or
// next in line, converted or failed, with nobody committing.
bool ConversionPool::turn_decided(std::size_t index) const {
  if (committed_ > index) return true;
  const State state = slots_[index % slot_count_].state;
  return committed_ == index && !committing_ && (state == State::kDone || state == State::kCommitFailed);
}

// Called and left with the lock held; commits without it, in order, every
// entry before up_to from the next in line on that is converted, unless
// another thread is committing: the run its own at its turn, or a worker
// with nothing to claim as many as it can, so that the commits need not
// wait for a run that has lost its CPU or waits on its messages.
void ConversionPool::commit_in_turn(std::unique_lock<std::mutex>& lock, std::size_t up_to) {
  if (committing_) return;
  committing_ = true;
  while (!paused_ && !ending_ && committed_ < up_to) {
    const std::size_t index = committed_;
    Slot& slot = slot_of(index);
    if (slot.state != State::kDone || slot.ahead.outcome != ConversionOutcome::kConverted) break;
    lock.unlock();
    std::optional<Failure> failure;
    bool out_of_memory = false;
    try {
      failure = steps_.commit(index, slot.file);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
    lock.lock();
    if (failure || out_of_memory) {
      slot.commit_failure = failure;
      slot.state = State::kCommitFailed;
      break;
    }
    // The committed file stays, for the slot's next converter to close with
    // any file it replaced, whose freeing would hold the commits up.
    slot.state = State::kFree;
    committed_ = index + 1;
  }
  committing_ = false;
  wake_after_commits();
}

void ConversionPool::wake_run_if_answered() {
  if ((awaited_ != kNoEntry && turn_decided(awaited_)) || (paused_ && busy_ == 0 && !committing_)) {
    done_.notify_one();
  }
}

// The next in line converted, with nobody committing: a worker woken for it
// converts what it can claim, then commits.
bool ConversionPool::commit_waits() const {
  return !paused_ && !committing_ && committed_ < entry_count_ &&
         slots_[committed_ % slot_count_].state == State::kDone &&
         slots_[committed_ % slot_count_].ahead.outcome == ConversionOutcome::kConverted;
}

void ConversionPool::wake_after_commits() {
  wake_run_if_answered();
  // The run stops at its own entry: what it leaves in line falls to a worker.
  if (idle_ > 0 && commit_waits()) claimable_.notify_one();
  // Waking a worker per free slot costs more than its work: they are woken
  // once half the slots are free, or every entry left has one.
  const std::size_t free_slots = committed_ + slot_count_ - next_;
  if (idle_ > 0 && can_claim() && (free_slots >= slot_count_ / 2 || next_ + free_slots >= entry_count_)) {
    claimable_.notify_one();
  }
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

// Nothing past an entry that failed ahead: the pause at its turn would drop it.
bool ConversionPool::can_claim() const {
  return !paused_ && next_ < entry_count_ && next_ < committed_ + slot_count_ && next_ <= failed_ahead_;
}

void ConversionPool::work(ConverterBuffers& buffers) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // With nothing to claim (every slot taken, every entry claimed, or none
    // past a failure), a worker commits what is in line rather than wait
    // for the run, which may have lost its CPU or be writing its messages.
    if (!ending_ && !can_claim()) commit_in_turn(lock, entry_count_);
    ++idle_;
    claimable_.wait(lock, [this] { return ending_ || can_claim() || commit_waits(); });
    --idle_;
    if (ending_) {
      close_committed_files(lock);
      return;
    }
    if (can_claim()) convert_next(lock, buffers);  // else woken to commit, at the top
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
  if (ahead.outcome != ConversionOutcome::kConverted) failed_ahead_ = std::min(failed_ahead_, index);
  slot.ahead = ahead;
  slot.state = State::kDone;
  --busy_;
  wake_run_if_answered();
}

// Ending, the workers close the committed files left in the slots, side by
// side: freeing the files they replaced costs as much as a commit. A slot
// not free is the run's to drop once they are gone.
void ConversionPool::close_committed_files(std::unique_lock<std::mutex>& lock) {
  while (closed_up_to_ < slot_count_) {
    Slot& slot = slots_[closed_up_to_++];
    if (slot.state != State::kFree) continue;
    UnseenFile committed = std::move(slot.file);
    lock.unlock();
    committed = UnseenFile{};
    lock.lock();
  }
}

// Lets each worker finish its entry, drops every file made ahead, and keeps
// the workers waiting, so that the run's own conversion has the folder alone.
void ConversionPool::pause() {
  {
    std::unique_lock lock(mutex_);
    paused_ = true;
    done_.wait(lock, [this] { return busy_ == 0 && !committing_; });
  }
  drop_what_is_ahead();
}

void ConversionPool::resume(std::size_t first) {
  {
    const std::lock_guard lock(mutex_);
    next_ = first;
    committed_ = first;
    failed_ahead_ = kNoEntry;
    paused_ = false;
  }
  claimable_.notify_all();
}

// Only while no worker converts or commits: every slot is the run's. A file
// never committed is dropped unseen; one committed is only closed.
void ConversionPool::drop_what_is_ahead() {
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < slot_count_; ++i) {
    Slot& slot = slots_[i];
    slot.file = UnseenFile{};
    slot.state = State::kFree;
  }
}
