#include "app/process_start.h"

#include <windows.h>

#include "app/console.h"
#include "wave/file_marks_win32.h"

namespace {

// A stop ends the process as it would by default, once no hidden file is
// outside its mark for deletion.
BOOL WINAPI stop_tidily(DWORD /*event*/) {
  hold_files_marked();
  return FALSE;
}

}  // namespace

void prepare_process() {
  ::SetConsoleCtrlHandler(stop_tidily, TRUE);
  // No dialog box for a drive without a disk or a file that fails to open:
  // the run reports what fails itself, in its own words.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  fail_when_memory_runs_out();
}

// No stop has a handler here: a temporary is marked to vanish with the process.
void with_stops_held_off(const std::function<void()>& start) { start(); }
