#include "app/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
}

void fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  // exit() flushes standard output, so a piped message is never lost.
  std::exit(-1);
}
