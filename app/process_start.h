#ifndef WAVWRAP_APP_PROCESS_START_H_
#define WAVWRAP_APP_PROCESS_START_H_

#include <cstddef>

/// Before anything else, and before any thread: standard descriptors that no
/// file can take, limits that end in a message rather than a kill, and one
/// end for a stop (Ctrl-C, SIGTERM, SIGHUP), a closed output pipe and a
/// failure alike, taken by whichever thread comes first: every hidden file
/// removed, one being made waited for, none made after; then the failure's message and status, or the
/// stop's signal by its default action. A thread of its own waits for the
/// stops (on Windows the console's handler thread, with no write of the
/// output under way). Whether standard output was open: where it was not,
/// the run must not end as a success.
[[nodiscard]] bool prepare_process();

/// After each write to standard output, on the run's thread: where its
/// reader has gone (EPIPE, as after `| head`), ends the run as SIGPIPE would;
/// so does a stop pending where no thread could be had to wait for stops.
/// Nothing on Windows.
void end_if_reader_gone_or_stop_pending();

/// For a failure, on the run's thread, before its message: returns with every
/// hidden file gone, or, where a stop was taken first, not at all.
void end_for_failure();

/// As the run ends: where a stop was taken before, does not return, so that
/// the status is the stop's however the race falls; a later stop no longer counts.
void end_unless_stopped();

/// Held around every write of standard output and of the progress line, so
/// that the two never mix: a stop waits for it a moment, to erase the line,
/// and on Windows because ending with a thread inside a write can hang the exit.
class OutputWriteLock {
 public:
  OutputWriteLock();
  OutputWriteLock(const OutputWriteLock&) = delete;
  OutputWriteLock& operator=(const OutputWriteLock&) = delete;
  ~OutputWriteLock();
};

/// The CPUs of the process's affinity mask, at least 1 (every CPU the machine
/// has on a Unix without sched_getaffinity): a fact of the process, asked
/// here beside its other platform calls.
[[nodiscard]] unsigned usable_cpus();

/// How many descriptors the process may hold open at once: its soft limit
/// on Unix; on Windows, whose handles have no such limit, SIZE_MAX.
[[nodiscard]] std::size_t open_files_allowed();

#endif  // WAVWRAP_APP_PROCESS_START_H_
