#include "app/process_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "app/console.h"
#include "wave/file_system.h"

namespace {

// Opens without reading or writing rights where the system can.
#ifdef O_PATH
constexpr int kLookOnly = O_PATH;
#else
constexpr int kLookOnly = O_RDONLY;
#endif

// A closed output pipe stops the run as the others do, tidily: whoever read
// its messages has gone, as after `| head`.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Leaves nothing hidden behind, then ends as the signal would have. Every stop
// is held back meanwhile, so a second Ctrl-C waits for the removal.
void stop_tidily(int signal) {
  remove_live_temporaries();
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  (void)::sigaction(signal, &by_default, nullptr);
  (void)::raise(signal);  // held back until the mask below lets it through
  sigset_t this_one;
  ::sigemptyset(&this_one);
  ::sigaddset(&this_one, signal);
  (void)::pthread_sigmask(SIG_UNBLOCK, &this_one, nullptr);
  std::_Exit(128 + signal);  // never reached where the signal ends the process
}

void handle_stops() {
  struct sigaction tidy {};
  tidy.sa_handler = stop_tidily;
  ::sigemptyset(&tidy.sa_mask);
  for (const int signal : kStopSignals) ::sigaddset(&tidy.sa_mask, signal);
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    // One ignored when the run started (nohup, a background job) stays so.
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    (void)::sigaction(signal, &tidy, nullptr);
  }
}

}  // namespace

void with_stops_held_off(const std::function<void()>& start) {
  // A new thread takes its mask from the thread that starts it.
  struct HeldOff {
    sigset_t before{};
    HeldOff() {
      sigset_t stops;
      ::sigemptyset(&stops);
      for (const int signal : kStopSignals) ::sigaddset(&stops, signal);
      (void)::pthread_sigmask(SIG_BLOCK, &stops, &before);
    }
    HeldOff(const HeldOff&) = delete;
    HeldOff& operator=(const HeldOff&) = delete;
    ~HeldOff() { (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  } const held_off;
  start();
}

void prepare_process() {
  // Started with one closed, a source or destination would open as that
  // descriptor, and messages meant for the terminal would land in the file.
  // Each open takes the lowest free number, the closed one; where /dev/null
  // cannot be opened, the root folder serves, which nothing can write to.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (::open("/dev/null", O_RDWR) != fd && ::open("/", kLookOnly | O_DIRECTORY) != fd) std::_Exit(-1);
  }
  // A file-size limit then fails the write, which is reported and cleaned up.
  (void)::signal(SIGXFSZ, SIG_IGN);
  handle_stops();
  fail_when_memory_runs_out();
}
