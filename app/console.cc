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

void say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  print(format, arguments);
  va_end(arguments);
}

void fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  print(format, arguments);
  va_end(arguments);
  // exit() flushes standard output, so a piped message is never lost.
  std::exit(-1);
}
