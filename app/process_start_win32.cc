#include "app/process_start.h"

#include <windows.h>

#include <string>
#include <vector>

#include "app/console.h"
#include "wave/wide_name_win32.h"

void prepare_process() {
  // No dialog box for a drive without a disk or a file that fails to open:
  // the run reports what fails itself, in its own words.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  fail_when_memory_runs_out();
}

// No stop has a handler here: a temporary is marked to vanish with the process.
void with_stops_held_off(const std::function<void()>& start) { start(); }

char** arguments_spelled_as_names(int argument_count, char** arguments) {
  // The run's settings point into these, so they live as long as the process.
  static std::vector<std::string> spelled;
  static std::vector<char*> pointers;
  if (!pointers.empty()) return pointers.data();
  for (int i = 0; i < argument_count; ++i) spelled.push_back(name_of_wide(wide_of_text(arguments[i], CP_ACP)));
  for (std::string& argument : spelled) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return pointers.data();
}
