#include "app/conversion_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each conversion's file is the write end of a pipe whose read end the test
// keeps: a read that returns 0 shows the file closed, EBADF a read end
// closed by mistake, as a second close of a number would.
class Pipes {
 public:
  explicit Pipes(std::size_t count) : read_ends_(count, -1) {}
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;
  ~Pipes() {
    for (const int fd : read_ends_) {
      if (fd >= 0) ::close(fd);
    }
  }

  // A new write end for entry index; the entry's earlier pipe, from a
  // conversion that a stop dropped, must be closed already.
  FileHandle open(std::size_t index) {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return FileHandle{};
    const std::lock_guard lock(mutex_);
    if (read_ends_[index] >= 0) {
      if (!closed(read_ends_[index])) ++reopened_while_open_;
      ::close(read_ends_[index]);
    }
    read_ends_[index] = ends[0];
    return FileHandle{ends[1]};
  }

  // Entries whose last file is still open, or whose read end is gone.
  std::vector<std::size_t> not_closed_once() const {
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < read_ends_.size(); ++i) {
      if (read_ends_[i] >= 0 && !closed(read_ends_[i])) entries.push_back(i);
    }
    return entries;
  }

  int reopened_while_open() const { return reopened_while_open_; }

 private:
  static bool closed(int read_end) {
    char byte = 0;
    return ::read(read_end, &byte, 1) == 0;
  }

  std::mutex mutex_;
  std::vector<int> read_ends_;
  int reopened_while_open_ = 0;
};

struct PoolCase {
  const char* what;
  std::size_t entries;
  unsigned workers;
  std::function<AheadOutcome(std::size_t index)> converts;
  // The commit of this entry fails of itself, as a refused name does, and
  // the run ends there; past the end: never.
  std::size_t commit_fails_at = SIZE_MAX;
  // The commit of this entry fails as a full disk does: the entry is redone
  // alone, and the rest too.
  std::size_t commit_no_room_at = SIZE_MAX;
  // The run's own time per entry, so that the workers run out of slots.
  std::chrono::microseconds run_pause{0};
  // Converted alone, this entry finds the disk full once, as before the
  // blocks freed ahead count: the second look converts it.
  std::size_t alone_full_once_at = SIZE_MAX;
  // Memory runs out converting this entry ahead, or committing it: the entry
  // is redone alone; after a commit's, the rest too.
  std::size_t ahead_throws_at = SIZE_MAX;
  std::size_t commit_throws_at = SIZE_MAX;
  // The commit of this entry fails as a busy file does: the entry is redone
  // alone, and the workers go on past it.
  std::size_t commit_passes_at = SIZE_MAX;
  // Converted alone, this entry fails as a busy file does: the run ends
  // there, with no second look, which only no room asks for.
  std::size_t alone_fails_at = SIZE_MAX;
  // Before this entry's turn the run waits until a worker has made its
  // commit: the run late, as one that has lost its CPU, and the commit, or
  // its failure, a worker's.
  std::size_t run_waits_at = SIZE_MAX;
};

// Few, so that the slots fill: a run that takes its time is then late.
constexpr std::size_t kEntriesAhead = 8;

AheadOutcome all_converted(std::size_t /*index*/) { return {}; }
constexpr AheadOutcome kMayPass{ConversionOutcome::kCannotOpenSource, FailureCause::kMayPass};
constexpr AheadOutcome kNoRoom{ConversionOutcome::kCannotWrite, FailureCause::kNoRoom};
constexpr AheadOutcome kOwnFailure{ConversionOutcome::kCannotRead, FailureCause::kOwn};
constexpr Failure kRefused{"refused", "name"};
constexpr Failure kFull{"full", "name", FailureCause::kNoRoom};
constexpr Failure kBusy{"busy", "name", FailureCause::kMayPass};

TEST(ConversionPool, CommitsInOrderAndClosesEveryFileOnce) {
  const PoolCase cases[] = {
      {"all converted, two workers", 300, 2, all_converted},
      {"all converted, eight workers", 300, 8, all_converted},
      {"every seventh redone", 300, 4, [](std::size_t i) { return i % 7 == 3 ? kMayPass : AheadOutcome{}; }},
      {"a failure that may pass at entry 40", 300, 4,
       [](std::size_t i) { return i == 40 ? kMayPass : AheadOutcome{}; }},
      {"no room at entry 40: the rest alone", 300, 4, [](std::size_t i) { return i == 40 ? kNoRoom : AheadOutcome{}; }},
      {"the first entries redone", 100, 3, [](std::size_t i) { return i < 3 ? kMayPass : AheadOutcome{}; }},
      {"the last entry redone", 100, 3, [](std::size_t i) { return i == 99 ? kMayPass : AheadOutcome{}; }},
      {"an entry's own failure at entry 40", 300, 4,
       [](std::size_t i) { return i == 40 ? kOwnFailure : AheadOutcome{}; }},
      {"own failures from entry 0", 100, 3, [](std::size_t /*i*/) { return kOwnFailure; }},
      {"every slot full", 120, 2, all_converted, SIZE_MAX, SIZE_MAX, std::chrono::microseconds{300}},
      // A late run's commits fall to the workers: theirs fail as the run's do.
      {.what = "the run late: workers commit",
       .entries = 400,
       .workers = 2,
       .converts = all_converted,
       .run_waits_at = 300},
      {.what = "the run late: a commit refused",
       .entries = 400,
       .workers = 2,
       .converts = all_converted,
       .commit_fails_at = 300,
       .run_waits_at = 300},
      {.what = "the run late: a commit on a full disk",
       .entries = 400,
       .workers = 2,
       .converts = all_converted,
       .commit_no_room_at = 300,
       .run_waits_at = 300},
      {.what = "the run late: memory short at a commit",
       .entries = 400,
       .workers = 2,
       .converts = all_converted,
       .commit_throws_at = 300,
       .run_waits_at = 300},
      {"a commit refused part-way", 300, 4, all_converted, 150},
      {"a commit refused at the first entry", 300, 4, all_converted, 0},
      {"a commit on a full disk, redone", 300, 4, all_converted, SIZE_MAX, 77},
      {"redone on a full disk, then converted at the second look", 300, 4,
       [](std::size_t i) { return i == 50 ? kMayPass : AheadOutcome{}; }, SIZE_MAX, SIZE_MAX,
       std::chrono::microseconds{0}, 50},
      {"memory short ahead at entry 60", 300, 4, all_converted, SIZE_MAX, SIZE_MAX, std::chrono::microseconds{0},
       SIZE_MAX, 60},
      {"memory short at the commit of entry 60: the rest alone", 300, 4, all_converted, SIZE_MAX, SIZE_MAX,
       std::chrono::microseconds{0}, SIZE_MAX, SIZE_MAX, 60},
      {"a commit that may pass at entry 70: the workers go on", 300, 4, all_converted, SIZE_MAX, SIZE_MAX,
       std::chrono::microseconds{0}, SIZE_MAX, SIZE_MAX, SIZE_MAX, 70},
      {"redone alone at entry 90, failing again: the run ends there", 300, 4,
       [](std::size_t i) { return i == 90 ? kMayPass : AheadOutcome{}; }, SIZE_MAX, SIZE_MAX,
       std::chrono::microseconds{0}, SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX, 90},
      {"more workers than entries", 3, 8, all_converted},
      {"no entries", 0, 4, all_converted},
      {"one worker: nothing ahead", 50, 1, all_converted},
  };
  for (const PoolCase& c : cases) {
    SCOPED_TRACE(c.what);
    Pipes pipes(c.entries);
    Pipes replaced(c.entries);  // what some files replace, which the slot's next worker frees
    const bool has_workers = c.workers >= 2;
    std::vector<std::size_t> expected_commits;
    std::optional<std::size_t> expected_failure;
    for (std::size_t index = 0; index < c.entries; ++index) {
      const AheadOutcome ahead = c.converts(index);
      // Without workers, the run converts every entry alone, which the fake never fails.
      const bool taken =
          has_workers && (ahead.outcome == ConversionOutcome::kConverted || ahead.cause == FailureCause::kOwn);
      if ((taken && (ahead.outcome != ConversionOutcome::kConverted || index == c.commit_fails_at)) ||
          (has_workers && index == c.alone_fails_at)) {
        expected_failure = index;
        break;
      }
      expected_commits.push_back(index);
    }
    std::vector<std::size_t> commits;
    std::optional<std::size_t> failure;
    std::atomic<bool> converted_while_paused{false};
    std::atomic<bool> paused{false};
    // After no room, or memory short at a commit, the workers are gone.
    std::atomic<bool> workers_ended{false};
    std::atomic<bool> converted_after_the_end{false};
    std::atomic<bool> resumed{false};
    const std::thread::id run_thread = std::this_thread::get_id();
    std::mutex waited_mutex;
    std::condition_variable waited;
    bool worker_committed_waited_entry = false;
    std::atomic<bool> converted_after_resuming{false};
    int alone_tries = 0;
    ConverterBuffers run_buffers;
    const auto convert_ahead = [&](std::size_t index, ConverterBuffers&, UnseenFile& file) {
      if (paused) converted_while_paused = true;
      if (workers_ended) converted_after_the_end = true;
      if (resumed) converted_after_resuming = true;
      file.file = pipes.open(index);
      if (index % 3 == 0) file.replaced = replaced.open(index);
      file.identity.index = index;
      if (index == c.ahead_throws_at) throw std::bad_alloc();
      const AheadOutcome ahead = c.converts(index);
      if (ahead.outcome != ConversionOutcome::kConverted) file = UnseenFile{};  // as a failed conversion leaves nothing
      return ahead;
    };
    const auto commit = [&](std::size_t index, UnseenFile& file) -> std::optional<Failure> {
      EXPECT_EQ(file.identity.index, index);
      EXPECT_TRUE(file.file.is_open());
      if (index == c.run_waits_at && std::this_thread::get_id() != run_thread) {
        const std::lock_guard lock(waited_mutex);
        worker_committed_waited_entry = true;
        waited.notify_one();
      }
      if (index == c.commit_fails_at) return kRefused;
      if (index == c.commit_no_room_at) return kFull;
      if (index == c.commit_passes_at) return kBusy;
      if (index == c.commit_throws_at) throw std::bad_alloc();
      commits.push_back(index);
      return std::nullopt;
    };
    // With nothing in flight, as the run does; its own failure is reported as found.
    const auto report_own_failure = [&](std::size_t /*index*/, const AheadOutcome& ahead) -> std::optional<Failure> {
      EXPECT_EQ(ahead.outcome, kOwnFailure.outcome);
      return kRefused;
    };
    bool found_full = false;
    const auto convert_alone = [&](std::size_t index) -> std::optional<Failure> {
      if (index == c.alone_full_once_at && !found_full) {
        found_full = true;
        return kFull;
      }
      paused = true;
      if (index == c.alone_fails_at) {
        ++alone_tries;
        paused = false;
        return kBusy;
      }
      if (c.converts(index).cause == FailureCause::kNoRoom || index == c.commit_no_room_at ||
          index == c.commit_throws_at) {
        workers_ended = true;
      }
      std::this_thread::sleep_for(c.run_pause);
      commits.push_back(index);
      paused = false;
      if (index == c.commit_passes_at) resumed = true;
      return std::nullopt;
    };
    {
      ConversionPool pool(c.entries, c.workers, kEntriesAhead, run_buffers,
                          {convert_ahead, commit, convert_alone, report_own_failure});
      for (std::size_t index = 0; index < c.entries; ++index) {
        std::this_thread::sleep_for(c.run_pause);
        if (index == c.run_waits_at) {
          std::unique_lock lock(waited_mutex);
          EXPECT_TRUE(waited.wait_for(lock, std::chrono::seconds(20), [&] { return worker_committed_waited_entry; }));
        }
        if (pool.next(index)) {
          failure = index;
          break;
        }
      }
    }  // ended and gone
    EXPECT_EQ(commits, expected_commits);
    EXPECT_EQ(failure, expected_failure);
    EXPECT_FALSE(converted_while_paused);
    EXPECT_FALSE(converted_after_the_end);
    if (c.commit_passes_at != SIZE_MAX) {
      EXPECT_TRUE(converted_after_resuming);
    }
    if (c.alone_fails_at != SIZE_MAX) {
      EXPECT_EQ(alone_tries, 1);
    }
    EXPECT_EQ(pipes.not_closed_once(), std::vector<std::size_t>{});
    EXPECT_EQ(pipes.reopened_while_open(), 0);
    EXPECT_EQ(replaced.not_closed_once(), std::vector<std::size_t>{});
    EXPECT_EQ(replaced.reopened_while_open(), 0);
  }
}

}  // namespace
