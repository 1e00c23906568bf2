#ifndef WAVWRAP_APP_CONVERSION_POOL_H_
#define WAVWRAP_APP_CONVERSION_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/conversion.h"
#include "app/entry_conversion.h"
#include "files/file_system.h"

/// How converting an entry ahead of its turn ended.
struct AheadOutcome {
  ConversionOutcome outcome = ConversionOutcome::kConverted;
  /// Of a failure: where the files beside it may have caused it, the entry
  /// is converted again at its turn, alone.
  FailureCause cause = FailureCause::kOwn;
  int error = 0;  // of a failure: the failed call's (last_error)
};

/// What the run does with an entry, in the places the pool gives it.
struct EntrySteps {
  /// Ahead of its turn, on several threads at once (the run's too, while it
  /// waits): converts entry index into file.
  std::function<AheadOutcome(std::size_t index, ConverterBuffers& buffers, UnseenFile& file)> convert_ahead;
  /// At its turn: gives the file converted ahead its name. On the run's
  /// thread, or on a worker's with nothing to claim; one at a time.
  std::function<std::optional<Failure>(std::size_t index, UnseenFile& file)> commit;
  /// At its turn, with no worker busy: converts and commits the entry.
  std::function<std::optional<Failure>(std::size_t index)> convert_alone;
  /// At its turn, with no worker busy: the failure it met ahead, as one at a time finds it.
  std::function<std::optional<Failure>(std::size_t index, const AheadOutcome& ahead)> report_own_failure;
};

/// Worker threads that convert the run's entries ahead of their turns into
/// files nobody sees, while the run takes each at its turn in listing order
/// and commits it; a worker with nothing to claim commits in the run's stead,
/// in order, so that commits made ahead of the run's messages may be many
/// where its thread is slow. With fewer than two there are none, and every
/// entry goes alone.
class ConversionPool {
 public:
  /// Starts up to worker_count workers, fewer where no more threads or
  /// buffers can be had, each up to entries_ahead_per_worker entries ahead of
  /// the commits where descriptors allow. While it waits, the run converts
  /// ahead too, with run_buffers.
  ConversionPool(std::size_t entry_count, unsigned worker_count, std::size_t entries_ahead_per_worker,
                 ConverterBuffers& run_buffers, EntrySteps steps);
  ConversionPool(const ConversionPool&) = delete;
  ConversionPool& operator=(const ConversionPool&) = delete;
  /// Lets each worker finish its entry, ends them and drops what was made ahead.
  ~ConversionPool() { end(); }

  /// Entry index, the next in order, at its turn: committed, or the failure
  /// that ends the run there. A failure the files beside it may have caused
  /// sends the entry to convert_alone with the workers paused, and one of no
  /// room, once the file system is written out, again; after no room, and
  /// when memory runs out (whose stacks and buffers it may be), the workers
  /// end and every entry from then on goes alone.
  [[nodiscard]] std::optional<Failure> next(std::size_t index);

 private:
  // Entry i has slot i % slot count, which passes from hand to hand; its
  // state and every count are the mutex's:
  //   kFree          the worker that claims entry i (once entry i - slot
  //                  count is committed) closes the committed file it holds;
  //   kClaimed       that worker converts it, then marks it kDone;
  //   kDone          converted, or failed ahead; one converted is committed,
  //                  at its turn, by whichever thread is committing then,
  //                  and its slot is kFree again;
  //   kCommitFailed  its commit failed, which the run judges at its turn.
  enum class State { kFree, kClaimed, kDone, kCommitFailed };
  struct Slot {
    State state = State::kFree;
    AheadOutcome ahead;
    UnseenFile file;
    std::optional<Failure> commit_failure;  // of kCommitFailed; none where memory ran out
  };

  void end();
  [[nodiscard]] std::optional<Failure> take_in_turn(std::size_t index);
  [[nodiscard]] std::optional<Failure> convert_alone_from_now_on(std::size_t index);
  void commit_in_turn(std::unique_lock<std::mutex>& lock, std::size_t up_to);
  [[nodiscard]] bool turn_decided(std::size_t index) const;
  void wake_run_if_answered();
  void wake_after_commits();
  void pause();
  void resume(std::size_t first);
  void work(ConverterBuffers& buffers);
  void close_committed_files(std::unique_lock<std::mutex>& lock);
  void convert_next(std::unique_lock<std::mutex>& lock, ConverterBuffers& buffers);
  [[nodiscard]] bool can_claim() const;
  [[nodiscard]] bool commit_waits() const;
  void drop_what_is_ahead();
  Slot& slot_of(std::size_t index) { return slots_[index % slot_count_]; }

  const std::size_t entry_count_;
  const EntrySteps steps_;
  ConverterBuffers& run_buffers_;
  std::size_t slot_count_ = 0;
  std::unique_ptr<Slot[]> slots_;
  std::vector<std::unique_ptr<ConverterBuffers>> buffers_;  // one per worker, made before it starts
  std::mutex mutex_;
  std::condition_variable claimable_;  // workers wait on it
  std::condition_variable done_;       // the run waits on it, for an entry or for a pause
  std::size_t next_ = 0;               // the next entry a worker claims
  std::size_t committed_ = 0;          // every entry before it is committed, its slot free
  std::size_t busy_ = 0;               // workers converting
  std::size_t idle_ = 0;               // workers waiting for an entry to claim
  static constexpr std::size_t kNoEntry = ~std::size_t{0};
  std::size_t awaited_ = kNoEntry;       // the entry the run waits for
  std::size_t failed_ahead_ = kNoEntry;  // the first entry that failed ahead since the workers resumed
  bool committing_ = false;              // a thread commits, with the lock let go
  std::size_t closed_up_to_ = 0;         // ending: the slots before it are closed or skipped
  // Paused until the pool keeps its workers: one it ends at once must not
  // have committed anything.
  bool paused_ = true;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

#endif  // WAVWRAP_APP_CONVERSION_POOL_H_
