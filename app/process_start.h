#ifndef WAVWRAP_APP_PROCESS_START_H_
#define WAVWRAP_APP_PROCESS_START_H_

#include <functional>

/// Makes the process safe to run before anything else happens: standard
/// descriptors that cannot be taken by a file, limits that end in a message
/// rather than a kill, and memory exhaustion reported like any failure.
void prepare_process();

/// Runs start, which starts a thread, with the stops (Ctrl-C, SIGTERM, SIGHUP,
/// a closed output pipe) held off meanwhile: the new thread never takes them, which leaves them to
/// the run's thread, so that a stop never interrupts a worker making a hidden
/// file, which it would wait for. Where a stop has no handler, simply runs start.
void with_stops_held_off(const std::function<void()>& start);

#endif  // WAVWRAP_APP_PROCESS_START_H_
