#include "app/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/terminal_text.h"

namespace {

void print(const char* format, va_list arguments) {
  std::string converted;
  std::vprintf(format_for_output(format, converted), arguments);
}

}  // namespace

// printf-style, so the compiler checks every call against its message.
void say(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style on purpose, see above
  va_list arguments;
  va_start(arguments, format);
  print(format, arguments);
  va_end(arguments);
}

void fail(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style like say
  va_list arguments;
  va_start(arguments, format);
  print(format, arguments);
  va_end(arguments);
  // exit() flushes standard output, so a piped message is never lost.
  std::exit(-1);
}
