#ifndef WAVWRAP_APP_PROCESS_START_H_
#define WAVWRAP_APP_PROCESS_START_H_

/// Makes the process safe to run before anything else happens, and before
/// any thread is made: standard descriptors that cannot be taken by a file,
/// limits that end in a message rather than a kill, and one path for every
/// stop (Ctrl-C, SIGTERM, SIGHUP, a closed output pipe): the stop signals
/// are blocked in every thread and one thread of their own waits for them,
/// removes the run's hidden files and ends the process as the signal would.
/// On Windows the console's handler thread does the same. Whether standard
/// output was open: where it was not, every message is lost, whatever fills
/// its place, and the run must not end as a success.
[[nodiscard]] bool prepare_process();

/// Where the last write to standard output failed because its reader has
/// gone (errno EPIPE, as after `| head`), stops the run as SIGPIPE would,
/// through that same path, and does not return; else returns at once.
void stop_if_reader_gone();

#endif  // WAVWRAP_APP_PROCESS_START_H_
