#include "app/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "app/console.h"

namespace {

// Opens without reading or writing rights where the system can.
#ifdef O_PATH
constexpr int kLookOnly = O_PATH;
#else
constexpr int kLookOnly = O_RDONLY;
#endif

}  // namespace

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
  fail_when_memory_runs_out();
}
