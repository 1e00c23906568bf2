#ifndef WAVWRAP_APP_CONVERSION_POOL_H_
#define WAVWRAP_APP_CONVERSION_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "files/file_system.h"
#include "wave/wave_writer.h"

/// How converting an entry ahead of its turn ended.
struct AheadOutcome {
  ConversionOutcome outcome = ConversionOutcome::kConverted;
  /// A failure that other conversions can cause (see failure_may_pass): the
  /// entry is converted again at its turn, alone, and outcome is not read.
  /// Any other failure is the entry's own, found as one at a time would find
  /// it, and reported at its turn.
  bool may_pass = false;
};

/// Worker threads, made once for the run, that convert its entries ahead of
/// their turns, in listing order, each into a file nobody sees until the run
/// commits it. With fewer than two workers there are none, and every entry is
/// the run's at its turn.
class ConversionPool {
 public:
  /// Converts entry index into file with the given buffers, a worker's or,
  /// while it waits in take, the run's. Runs on several threads at once.
  using Work = std::function<AheadOutcome(std::size_t index, ConverterBuffers& buffers, UnseenFile& file)>;

  /// Starts up to worker_count workers on the entries from 0 on: fewer where
  /// no more threads or buffers can be had.
  /// While it waits in take, the run converts ahead too, with run_buffers.
  ConversionPool(std::size_t entry_count, unsigned worker_count, ConverterBuffers& run_buffers, Work convert);
  ConversionPool(const ConversionPool&) = delete;
  ConversionPool& operator=(const ConversionPool&) = delete;
  /// Lets each worker finish its entry, ends them and drops what was made ahead.
  ~ConversionPool() { end(); }

  /// The same, at once: the workers' threads and buffers are given back, and
  /// every entry from now on is the run's alone.
  void end();

  /// Whether any worker runs: with none, every entry is the run's alone.
  [[nodiscard]] bool has_workers() const { return !workers_.empty(); }

  /// Waits for entry index, the next in order, converting entries nobody has
  /// claimed meanwhile. kConverted with its unseen file; another outcome for
  /// its own failure, to report; none when the run is to convert it itself
  /// (no worker runs, or its failure may pass). Pause before either of those.
  [[nodiscard]] std::optional<ConversionOutcome> take(std::size_t index, UnseenFile& file);

  /// Hands entry index's committed file back, before the next take: its
  /// slot's next converter closes it, and with it any file it replaced, whose
  /// freeing would hold the run up.
  void retire(std::size_t index, UnseenFile&& file);

  /// Waits for each worker to finish the entry it has, drops every file made
  /// ahead and not taken, and keeps the workers waiting, so that the run's own
  /// conversion has the folder to itself.
  void pause();

  /// Sets the workers on the entries from first on.
  void resume(std::size_t first);

 private:
  // Entry i has slot i % slot count. A slot passes from hand to hand:
  //   kFree     the worker that claims entry i (once entry i - slot count is
  //             retired) closes the committed file the slot still holds;
  //   kClaimed  that worker converts it, then marks it kDone;
  //   kDone     the run takes the file, commits it and puts it back, kFree.
  // Claimed slots are touched by their worker alone, done ones by the run
  // alone; a slot's state is handed over without the lock (see work).
  enum class State { kFree, kClaimed, kDone };
  struct Slot {
    std::atomic<State> state{State::kFree};
    AheadOutcome ahead;
    UnseenFile file;
  };

  void work(ConverterBuffers& buffers);
  void convert_next(std::unique_lock<std::mutex>& lock, ConverterBuffers& buffers);
  [[nodiscard]] bool can_claim() const;
  void drop_what_is_ahead();
  Slot& slot_of(std::size_t index) { return slots_[index % slot_count_]; }

  const std::size_t entry_count_;
  const Work work_;
  ConverterBuffers& run_buffers_;
  std::size_t slot_count_ = 0;
  std::unique_ptr<Slot[]> slots_;
  std::vector<std::unique_ptr<ConverterBuffers>> buffers_;  // one per worker, made before it starts
  std::mutex mutex_;
  std::condition_variable claimable_;    // workers wait on it
  std::condition_variable done_;         // the run waits on it, for an entry or for a pause
  std::atomic<std::size_t> next_{0};     // the next entry a worker claims; changed under the mutex
  std::atomic<std::size_t> retired_{0};  // every entry before it is the run's again
  std::atomic<std::size_t> busy_{0};     // workers converting
  std::atomic<std::size_t> idle_{0};     // workers waiting for an entry to claim; changed under the mutex
  static constexpr std::size_t kNoEntry = ~std::size_t{0};
  std::atomic<std::size_t> awaited_{kNoEntry};  // the entry the run waits for
  std::atomic<bool> paused_{false};
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

#endif  // WAVWRAP_APP_CONVERSION_POOL_H_
