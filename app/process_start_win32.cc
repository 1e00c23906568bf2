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
  // Kept for the whole run, as main's own arguments are.
  static std::vector<std::string> spelled;
  static std::vector<char*> pointers;
  for (int i = 0; i < argument_count; ++i) {
    const int size = static_cast<int>(std::char_traits<char>::length(arguments[i]));
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, arguments[i], size, wide.data(), size)));
    spelled.push_back(name_of_wide(wide));
  }
  for (std::string& argument : spelled) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return pointers.data();
}
