#include "app/process_start.h"

#include <windows.h>

#include "app/console.h"

void prepare_process() {
  // No dialog box for a drive without a disk or a file that fails to open:
  // the run reports what fails itself, in its own words.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  fail_when_memory_runs_out();
}

// No stop has a handler here: a temporary is marked to vanish with the process.
void with_stops_held_off(const std::function<void()>& start) { start(); }
