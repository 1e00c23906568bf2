#ifndef WAVWRAP_APP_PROCESS_START_H_
#define WAVWRAP_APP_PROCESS_START_H_

/// Makes the process safe to run before anything else happens, and before
/// any thread is made: standard descriptors that cannot be taken by a file,
/// limits that end in a message rather than a kill, and one path for every
/// stop (Ctrl-C, SIGTERM, SIGHUP, a closed output pipe): the stop signals
/// are blocked in every thread and one thread of their own waits for them,
/// removes the run's hidden files and ends the process as the signal would
/// (see take_stop_if_due where no such thread can be had).
/// On Windows the console's handler thread does the same. Whether standard
/// output was open: where it was not, every message is lost, whatever fills
/// its place, and the run must not end as a success.
[[nodiscard]] bool prepare_process();

/// After each write to standard output, on the run's thread: where its
/// reader has gone (errno EPIPE, as after `| head`), stops the run as SIGPIPE
/// would, through that same path, and does not return; so does a stop that
/// came meanwhile where no thread could be had to wait for stops (too few
/// processes allowed, say). Else returns at once.
void take_stop_if_due();

/// As the run ends, by its last message or by a failure: where a stop was
/// taken before, does not return, and the stop ends the process, so that the
/// status is the stop's however the race between them falls. Else returns,
/// and a stop taken from now on no longer counts.
void end_unless_stopped();

#endif  // WAVWRAP_APP_PROCESS_START_H_
