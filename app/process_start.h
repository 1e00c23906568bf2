#ifndef WAVWRAP_APP_PROCESS_START_H_
#define WAVWRAP_APP_PROCESS_START_H_

/// Makes the process safe to run before anything else happens: standard
/// descriptors that cannot be taken by a file, limits that end in a message
/// rather than a kill, and memory exhaustion reported like any failure.
void prepare_process();

#endif  // WAVWRAP_APP_PROCESS_START_H_
