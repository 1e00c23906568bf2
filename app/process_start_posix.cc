#include "app/process_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/console.h"
#include "files/file_system.h"

namespace {

// What the run may hold at most: 8 workers with 64 files ahead each, two
// descriptors a file ahead, and 8 a thread (1,096).
constexpr std::size_t kDescriptorsGrownAtStart = 2048;

// A closed output pipe stops the run as the others do: its reader has gone.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// One ignored when the run started (nohup, a background job) stays so.
sigset_t stops_to_take() {
  sigset_t stops;
  ::sigemptyset(&stops);
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) ::sigaddset(&stops, signal);
  }
  return stops;
}

// As the signal would have, so the parent sees the cause; a second stays blocked.
[[noreturn]] void end_by_default_action(int signal) {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  (void)::sigaction(signal, &by_default, nullptr);
  sigset_t this_one;
  ::sigemptyset(&this_one);
  ::sigaddset(&this_one, signal);
  (void)::pthread_sigmask(SIG_UNBLOCK, &this_one, nullptr);
  (void)::raise(signal);
  std::_Exit(128 + signal);  // never reached where the signal ends the process
}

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
std::mutex& output_writes() {
  static auto* const writes = new std::mutex;  // NOLINT(cppcoreguidelines-owning-memory): see above
  return *writes;
}

// Longer than a write to a terminal takes, unless the terminal is held
// (Ctrl-S). Tried in steps: a timed lock is not in every Unix (macOS).
bool output_writes_taken_within(std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kStep{10};
  for (std::chrono::milliseconds waited{0}; !output_writes().try_lock(); waited += kStep) {
    if (waited >= wait) return false;
    std::this_thread::sleep_for(kStep);
  }
  return true;
}

// The hidden files go first, unless a failure took them; a stop after
// another one, or after the run's own end, waits for the process to end.
[[noreturn]] void end_as_stopped(int signal) {
  const RunEnd before = take_end(RunEnd::kStopped);
  if (before == RunEnd::kStopped || before == RunEnd::kFinished) {
    for (;;) ::pause();
  }
  if (before == RunEnd::kNone) {
    remove_hidden_temporaries();
    // The progress line erased, where it may be and no write holds the
    // terminal; the lock is kept, so nothing is written after. With no
    // terminal there is no line, and no wait behind a pipe nobody reads.
    if (progress_columns() > 0 && output_writes_taken_within(std::chrono::milliseconds{200})) end_progress_line_held();
  }
  end_by_default_action(signal);
}

// sigwait, where any code is safe, unlike a handler, and in every Unix
// (sigwaitinfo and sigtimedwait are not: macOS, OpenBSD).
[[noreturn]] void take_stops(const sigset_t& stops) {
  int signal = 0;
  while (::sigwait(&stops, &signal) != 0) {
  }
  end_as_stopped(signal);
}

// It waits and unlinks: a small stack costs a run short of memory nothing.
constexpr std::size_t kStopThreadStack = 64 << 10;

// Where no thread waits for the stops, the run's takes them at its messages.
sigset_t waited_for;
bool stop_thread_waits = false;

// A stop pending, taken without waiting (sigwait returns at once); 0 if none.
int pending_stop() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return 0;
  const bool any = std::ranges::any_of(kStopSignals, [&pending](int signal) {
    return ::sigismember(&waited_for, signal) == 1 && ::sigismember(&pending, signal) == 1;
  });
  int taken = 0;
  return any && ::sigwait(&waited_for, &taken) == 0 ? taken : 0;
}

bool takes_any_stop(const sigset_t& stops) {
  return std::ranges::any_of(kStopSignals, [&stops](int signal) { return ::sigismember(&stops, signal) == 1; });
}

bool start_stop_thread() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  (void)::pthread_attr_setstacksize(&attributes,
                                    std::max(kStopThreadStack, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
  (void)::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = ::pthread_create(
                           &thread, &attributes, [](void*) -> void* { take_stops(waited_for); }, nullptr) == 0;
  (void)::pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

bool prepare_process() {
  const bool output_open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
  // A file opened as a closed standard descriptor would get the messages.
  // Each open takes the lowest free number; where /dev/null cannot be
  // opened, the root folder serves, which nothing can write to.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (::open("/dev/null", O_RDWR) != fd && ::open("/", O_RDONLY | O_DIRECTORY) != fd) std::_Exit(-1);
  }
  // The descriptor table grown now, while the process has one thread: Linux
  // grows a shared one only after an RCU grace period, milliseconds that
  // every thread opening a file waits for, at each doubling.
  const int highest = static_cast<int>(std::min<std::size_t>(open_files_allowed(), kDescriptorsGrownAtStart) - 1);
  if (highest > STDERR_FILENO && ::fcntl(highest, F_GETFD) == -1) {
    const FileHandle grown{::dup2(STDERR_FILENO, highest)};
  }
  // A file-size limit then fails the write, which is reported and cleaned up.
  (void)::signal(SIGXFSZ, SIG_IGN);
  // Blocked before any thread is made, so every thread has them blocked.
  const sigset_t stops = stops_to_take();
  (void)::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  // sigwait on an empty set may fail at once, over and over.
  waited_for = stops;
  stop_thread_waits = takes_any_stop(stops) && start_stop_thread();
  return output_open;
}

void end_if_reader_gone_or_stop_pending() {
  // Where SIGPIPE was ignored at the start, a closed pipe is a failed write
  // the status tells; else the signal the write raised, blocked, ends the process.
  if (errno == EPIPE && ::sigismember(&waited_for, SIGPIPE) == 1) end_as_stopped(SIGPIPE);
  if (stop_thread_waits) return;
  const int signal = pending_stop();
  if (signal > 0) end_as_stopped(signal);
}

void end_for_failure() {
  const RunEnd before = take_end(RunEnd::kFailed);
  if (before == RunEnd::kNone) {
    remove_hidden_temporaries();
    return;
  }
  for (;;) ::pause();  // a stop is ending the process
}

void end_unless_stopped() {
  if (take_end(RunEnd::kFinished) == RunEnd::kNone) return;
  for (;;) ::pause();  // a stop is ending the process
}

OutputWriteLock::OutputWriteLock() { output_writes().lock(); }
OutputWriteLock::~OutputWriteLock() { output_writes().unlock(); }

// Every Unix build: the Linux one (WAVWRAP_LINUX_EXTRAS), and the others
// where CMake found sched_getaffinity (WAVWRAP_HAVE_SCHED_GETAFFINITY).
#if WAVWRAP_LINUX_EXTRAS || WAVWRAP_HAVE_SCHED_GETAFFINITY
unsigned usable_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const auto cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
  return cpus > 0 ? cpus : 1;
}
#else
unsigned usable_cpus() {
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 0 ? cpus : 1;
}
#endif

std::size_t open_files_allowed() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}
