#include "app/process_start.h"

#include <windows.h>

#include "files/file_system.h"

namespace {

// Runs on a thread the system makes for it: once no hidden file is outside
// its mark for deletion, the process ends as a stopped console program does,
// so that a script tells a stopped run from a finished one.
BOOL WINAPI take_stop(DWORD event) {
  remove_hidden_temporaries();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

bool prepare_process() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetConsoleCtrlHandler(take_stop, TRUE);
  // No dialog box for a drive without a disk or a file that fails to open:
  // the run reports what fails itself, in its own words.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return output != nullptr && output != INVALID_HANDLE_VALUE;
}

// A pipe's reader gone is a failed write here, reported at the end; the
// console's handler thread takes every stop.
void take_stop_if_due() {}

// The console's handler ends the process itself, whatever the run does meanwhile.
void end_unless_stopped() {}
