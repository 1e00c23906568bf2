#include "app/process_start.h"

#include <windows.h>

#include <chrono>
#include <mutex>

#include "files/file_system.h"

namespace {

// How the run ends, told under the lock by whichever thread comes first.
enum class RunEnd { kNone, kStopped, kFailed, kFinished };
std::mutex end_lock;
RunEnd run_end = RunEnd::kNone;

RunEnd take_end(RunEnd as) {
  const std::lock_guard taking(end_lock);
  const RunEnd before = run_end;
  if (before == RunEnd::kNone) run_end = as;
  return before;
}

// Every write of standard output; a stop takes it for good. Never destroyed,
// as the process may end with it held.
std::timed_mutex& output_writes() {
  static auto* const writes = new std::timed_mutex;  // NOLINT(cppcoreguidelines-owning-memory): see above
  return *writes;
}

// Longer than any write to a console or a pipe being read takes.
constexpr std::chrono::seconds kWriteEndsWithin{2};

// Runs on a thread the system makes for it, the one end of a stop: the
// hidden files go first, unless a failure took them already; then, with no
// write of the output under way, the process ends as a stopped console
// program does, so that a script tells a stopped run from a finished one.
// A write stuck longer (a pipe nobody reads) is cut off by TerminateProcess,
// which runs none of the exit's code that a thread stopped inside a write
// can hang. Other events end the process by the system's default.
BOOL WINAPI take_stop(DWORD event) {
  const RunEnd before = take_end(RunEnd::kStopped);
  if (before == RunEnd::kStopped || before == RunEnd::kFinished) {
    ::Sleep(INFINITE);  // the process ends by the first stop, or by the run's end
  }
  if (before == RunEnd::kNone) remove_hidden_temporaries();
  const bool no_write = output_writes().try_lock_for(kWriteEndsWithin);
  if (!no_write) ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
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
void end_if_reader_gone_or_stop_pending() {}

void end_for_failure() {
  if (take_end(RunEnd::kFailed) == RunEnd::kNone) {
    remove_hidden_temporaries();
    return;
  }
  ::Sleep(INFINITE);  // a stop is ending the process
}

void end_unless_stopped() {
  if (take_end(RunEnd::kFinished) == RunEnd::kNone) return;
  ::Sleep(INFINITE);  // a stop is ending the process
}

OutputWriteLock::OutputWriteLock() { output_writes().lock(); }
OutputWriteLock::~OutputWriteLock() { output_writes().unlock(); }
