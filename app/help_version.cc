#include "app/help_version.h"

#include <string_view>

#include "app/console.h"
#include "app/messages.h"

namespace {

// As Windows' own commands answer it; elsewhere /? is a name a shell may expand.
#ifdef _WIN32
constexpr bool kSlashQuestionMarkAsksForHelp = true;
#else
constexpr bool kSlashQuestionMarkAsksForHelp = false;
#endif

}  // namespace

Request request_of(int argument_count, const char* const* arguments) {
  if (argument_count != 2) return Request::kRun;
  const std::string_view argument = arguments[1];
  if (argument == "--help" || argument == "-h" || (kSlashQuestionMarkAsksForHelp && argument == "/?")) {
    return Request::kHelp;
  }
  if (argument == "--version" || argument == "-V") return Request::kVersion;
  return Request::kRun;
}

int answer(Request request) {
  if (request == Request::kVersion) {
    say(kVersionLine, WAVWRAP_VERSION);  // CMake's project version
  } else {
    say(kUsage);
    say(kArgumentHelp);
  }
  return output_written() ? 0 : -1;
}
