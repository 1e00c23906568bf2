#ifndef WAVWRAP_APP_PROCESS_START_H_
#define WAVWRAP_APP_PROCESS_START_H_

/// Makes the process safe to run before anything else happens, and before
/// any thread is made: standard descriptors that cannot be taken by a file,
/// limits that end in a message rather than a kill, and one way to end a run
/// cut short, for a stop (Ctrl-C, SIGTERM, SIGHUP), a closed output pipe and
/// a failure alike, taken by whichever thread comes first: every hidden file
/// removed, one being made waited for, none made after; then the failure's
/// message and status, or the stop's signal by its default action. The stop
/// signals are blocked in every thread and one thread of their own waits for
/// them (see end_if_reader_gone_or_stop_pending where none can be had); on
/// Windows the console's handler thread takes them, and ends the process
/// with no write of the output under way (OutputWriteLock). Whether standard
/// output was open: where it was not, every message is lost, whatever fills
/// its place, and the run must not end as a success.
[[nodiscard]] bool prepare_process();

/// After each write to standard output, on the run's thread: where its
/// reader has gone (errno EPIPE, as after `| head`), ends the run as SIGPIPE
/// would; so does a stop that came meanwhile (sigpending) where no thread
/// could be had to wait for stops (too few processes allowed, say). Else
/// returns at once. Nothing on Windows.
void end_if_reader_gone_or_stop_pending();

/// For a failure, on the run's thread, before its message: takes the run's
/// end as a stop does, and returns with every hidden file gone. Where a stop
/// was taken first, does not return: the stop ends the process. A stop that
/// comes later ends the process, by its default action (on Windows once the
/// message is written, 2 s at most).
void end_for_failure();

/// As the run ends by its last message: where a stop was taken before, does
/// not return, and the stop ends the process, so that the status is the
/// stop's however the race between them falls. Else returns, and a stop
/// taken from now on no longer counts.
void end_unless_stopped();

/// Held around every write of standard output. On Windows a stop waits for
/// it, so that the process never ends with a thread inside a write, which
/// can hang it in its exit; nothing on Unix, where a signal's default action
/// ends every thread at once.
class OutputWriteLock {
 public:
  OutputWriteLock();
  OutputWriteLock(const OutputWriteLock&) = delete;
  OutputWriteLock& operator=(const OutputWriteLock&) = delete;
  ~OutputWriteLock();  // NOLINT(performance-trivially-destructible): Windows' gives the lock back
};

#endif  // WAVWRAP_APP_PROCESS_START_H_
