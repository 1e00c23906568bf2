#include "app/process_start.h"

#include <windows.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "app/console.h"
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

// Taken for good by a stop, so never destroyed.
std::timed_mutex& output_writes() {
  static auto* const writes = new std::timed_mutex;  // NOLINT(cppcoreguidelines-owning-memory): see above
  return *writes;
}

// Longer than any write to a console or a pipe being read takes.
constexpr std::chrono::seconds kWriteEndsWithin{2};

// On the system's thread for it: the hidden files go first, unless a
// failure took them; then, with no write under way, the process ends as a
// stopped console program does. A write stuck longer (a pipe nobody reads)
// is cut off by TerminateProcess, which runs none of the exit's code.
BOOL WINAPI take_stop(DWORD event) {
  const RunEnd before = take_end(RunEnd::kStopped);
  if (before == RunEnd::kStopped || before == RunEnd::kFinished) {
    ::Sleep(INFINITE);  // the process ends by the first stop, or by the run's end
  }
  if (before == RunEnd::kNone) remove_hidden_temporaries();
  const bool no_write = output_writes().try_lock_for(kWriteEndsWithin);
  if (!no_write) ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  end_progress_line_held();  // the lock is kept: nothing is written after
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

bool prepare_process() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetConsoleCtrlHandler(take_stop, TRUE);
  // No dialog box for a drive without a disk: the run reports failures itself.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return output != nullptr && output != INVALID_HANDLE_VALUE;
}

// A pipe's reader gone is a failed write here; the handler takes every stop.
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

unsigned usable_cpus() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  const auto cpus = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  return cpus > 0 ? cpus : 1;
}

std::size_t open_files_allowed() { return SIZE_MAX; }
