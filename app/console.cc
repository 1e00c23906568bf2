#include "app/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "app/messages.h"
#include "app/terminal_text.h"
#include "wave/file_system.h"

namespace {

// Given back when memory runs out, so the message itself can still be printed.
std::unique_ptr<char[]> memory_reserve;
constexpr std::size_t kMemoryReserveSize = 64 << 10;

// Only the run's thread prints or ends the process.
std::thread::id run_thread;
// Set and read on the run's thread alone.
bool run_thread_works_ahead = false;

void report_memory_exhausted() {
  // Elsewhere the allocation fails as usual, and the work it was for is redone at its turn.
  if (std::this_thread::get_id() != run_thread || run_thread_works_ahead) throw std::bad_alloc();
  memory_reserve.reset();
  std::set_new_handler(nullptr);  // a second failure while reporting aborts rather than loops
  fail(kCannotAllocate);
}

}  // namespace

// printf-style, so the compiler checks every call against its message.
void say(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style on purpose, see above
  va_list arguments;
  va_start(arguments, format);
  print_message(format, arguments);
  va_end(arguments);
}

void fail(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf-style like say
  va_list arguments;
  va_start(arguments, format);
  print_message(format, arguments);
  va_end(arguments);
  // Flushed by hand, so a piped message is never lost; _Exit rather than exit,
  // which would tear down the process's objects under threads still running.
  (void)std::fflush(stdout);  // nowhere left to report a failure of its own
  remove_live_temporaries();
  std::_Exit(-1);
}

bool output_written() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

void fail_when_memory_runs_out() {
  run_thread = std::this_thread::get_id();
  memory_reserve.reset(new char[kMemoryReserveSize]);
  std::set_new_handler(report_memory_exhausted);
}

ThrowOnAllocationFailure::ThrowOnAllocationFailure() : before_(std::exchange(run_thread_works_ahead, true)) {}

ThrowOnAllocationFailure::~ThrowOnAllocationFailure() { run_thread_works_ahead = before_; }
