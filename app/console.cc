#include "app/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/process_start.h"
#include "app/terminal_text.h"
#include "files/file_system.h"

// printf-style, so the compiler checks every call against its message.
void say(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style on purpose, see above
  va_list arguments;
  va_start(arguments, format);
  errno = 0;
  print_message(format, arguments);
  va_end(arguments);
  take_stop_if_due();
}

void fail(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style like say
  va_list arguments;
  va_start(arguments, format);
  errno = 0;
  print_message(format, arguments);
  va_end(arguments);
  // Flushed by hand, so a piped message is never lost; _Exit rather than exit,
  // which would tear down the process's objects under threads still running.
  (void)std::fflush(stdout);
  take_stop_if_due();
  end_unless_stopped();
  remove_hidden_temporaries();
  std::_Exit(-1);
}

bool output_written() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  take_stop_if_due();
  return flushed && std::ferror(stdout) == 0;
}
