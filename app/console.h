#ifndef WAVWRAP_APP_CONSOLE_H_
#define WAVWRAP_APP_CONSOLE_H_

/// Prints one of the tool's messages to standard output; names pass as the run
/// spells them (see print_message).
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);

/// Prints a failure message and ends the process with status -1.
[[noreturn, gnu::format(printf, 1, 2)]] void fail(const char* format, ...);

/// Writes out what is held for standard output: false when any of the run's
/// output could not be written (a full disk, a closed descriptor).
[[nodiscard]] bool output_written();

/// From now on, memory that cannot be had on this thread, the run's, ends the
/// run with the allocation message instead of aborting it; on any other
/// thread the allocation throws std::bad_alloc, as it would by default.
void fail_when_memory_runs_out();

/// While one lives, memory that cannot be had throws std::bad_alloc on the
/// run's thread too: work it does ahead of an entry's turn is redone at that
/// turn rather than ending the run.
class ThrowOnAllocationFailure {
 public:
  ThrowOnAllocationFailure();
  ThrowOnAllocationFailure(const ThrowOnAllocationFailure&) = delete;
  ThrowOnAllocationFailure& operator=(const ThrowOnAllocationFailure&) = delete;
  ~ThrowOnAllocationFailure();

 private:
  bool before_;
};

#endif  // WAVWRAP_APP_CONSOLE_H_
