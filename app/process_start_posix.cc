#include "app/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "app/console.h"

void prepare_process() {
  // Started with one closed, a source or destination would open as that
  // descriptor, and messages meant for the terminal would land in the file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", O_RDWR);  // takes the lowest free number: fd
  }
  // A file-size limit then fails the write, which is reported and cleaned up.
  (void)::signal(SIGXFSZ, SIG_IGN);
  fail_when_memory_runs_out();
}
