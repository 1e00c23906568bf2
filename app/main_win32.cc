#include <string>
#include <vector>

#include "app/batch_run.h"
#include "files/wide_name_win32.h"

// The wide command line, spelled as the run spells names: the ANSI one would
// have a suffix the code page lacks swapped for a look-alike, which can name
// another file.
int wmain(int argument_count, wchar_t** wide_arguments) {
  std::vector<std::string> spelled;
  for (int i = 0; i < argument_count; ++i) spelled.push_back(name_of_wide(wide_arguments[i]));
  std::vector<char*> arguments;
  for (std::string& argument : spelled) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  return run_batch(argument_count, arguments.data());
}
