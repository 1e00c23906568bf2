#ifndef WAVWRAP_APP_PROCESS_START_H_
#define WAVWRAP_APP_PROCESS_START_H_

/// Makes the process safe to run before anything else happens: standard
/// descriptors that cannot be taken by a file, limits that end in a message
/// rather than a kill, and memory exhaustion reported like any failure.
void prepare_process();

/// For every thread but the run's, first thing: the stops (Ctrl-C, SIGTERM,
/// SIGHUP) are taken by the run's thread alone, where the hidden temporary is
/// made and named. Nothing to do where a stop has no handler.
void keep_stops_off_this_thread();

#endif  // WAVWRAP_APP_PROCESS_START_H_
