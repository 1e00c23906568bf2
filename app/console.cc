#include "app/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/process_start.h"

namespace {

// Under OutputWriteLock, as is every write of the line.
bool progress_ended = false;

}  // namespace

// printf-style, so the compiler checks every call against its message.
void say(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style on purpose, see above
  va_list arguments;
  va_start(arguments, format);
  {
    const OutputWriteLock writing;
    blank_progress_before_message();
    errno = 0;
    print_message(format, arguments);
  }
  va_end(arguments);
  end_if_reader_gone_or_stop_pending();
}

void fail(int error, const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style like say
  end_for_failure();
  va_list arguments;
  va_start(arguments, format);
  {
    // Flushed by hand, so a piped message is never lost.
    const OutputWriteLock writing;
    blank_progress_before_message();
    end_progress_line_held();
    errno = 0;
    print_message(format, arguments);
    print_reason(error);
    (void)std::fflush(stdout);
  }
  va_end(arguments);
  end_if_reader_gone_or_stop_pending();
  // _Exit rather than exit, which would tear down the process's objects
  // under threads still running.
  std::_Exit(-1);
}

bool output_written() {
  bool flushed = false;
  {
    const OutputWriteLock writing;
    errno = 0;
    flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  }
  end_if_reader_gone_or_stop_pending();
  return flushed;
}

void show_progress_line(std::string_view numbers, const char* name) {
  const OutputWriteLock writing;
  if (!progress_ended) draw_progress(numbers, name);
}

void end_progress_line() {
  const OutputWriteLock writing;
  end_progress_line_held();
}

void end_progress_line_held() {
  blank_progress();
  progress_ended = true;
}
