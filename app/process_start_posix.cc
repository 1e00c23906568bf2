#include "app/process_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Leaves nothing hidden behind, then ends as the signal would have: the
// handler is reset to the default as it is entered.
void stop_tidily(int signal) {
  // Whatever it interrupted may read errno before the signal lands again.
  const int interrupted_errno = errno;
  remove_live_temporaries();
  errno = interrupted_errno;
  (void)::raise(signal);
}

void handle_stops() {
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    // One ignored when the run started (nohup, a background job) stays so.
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction tidy {};
    tidy.sa_handler = stop_tidily;
    tidy.sa_flags = static_cast<int>(SA_RESETHAND);  // its bit is the int's top one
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
