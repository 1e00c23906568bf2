/*
 * Tells a request for help or the version from a run, and turns a run's six arguments into
 * settings. Only a wrong argument count is refused here: numbers are read leniently and their
 * ranges left unchecked, so a caller has to judge the values.
 */
#include "app/command_line.h"

#include <string_view>

#include "app/console.h"
#include "app/messages.h"

namespace {

constexpr int kExpectedArgumentCount = 7;  // the program's name and six settings

bool is_white_space(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// As Windows' own commands answer it; elsewhere /? is a name a shell may expand.
#ifdef _WIN32
constexpr bool kSlashQuestionMarkAsksForHelp = true;
#else
constexpr bool kSlashQuestionMarkAsksForHelp = false;
#endif

}  // namespace

std::int32_t read_number(const char* text) {
  const auto* next = reinterpret_cast<const unsigned char*>(text);
  while (is_white_space(*next)) ++next;
  const bool negative = *next == '-';
  if (*next == '+' || *next == '-') ++next;
  // Unsigned, so that overflow wraps instead of being undefined.
  std::uint32_t value = 0;
  // Ends at the first byte that is no digit: "12x" gives 12, "x" or an empty string 0, and
  // 4294967297 wraps to 1.
  for (; is_digit(*next); ++next) value = value * 10u + static_cast<std::uint32_t>(*next - '0');
  // For "-5", 5 becomes 4294967291, which the cast below turns into -5.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::optional<RunSettings> parse_command_line(int argument_count, char** arguments) {
  if (argument_count != kExpectedArgumentCount) return std::nullopt;
  return RunSettings{arguments[1],
                     arguments[2],
                     read_number(arguments[3]),
                     read_number(arguments[4]),
                     read_number(arguments[5]),
                     read_number(arguments[6])};
}

Request request_of(int argument_count, const char* const* arguments) {
  // The count includes the program's name, so --help beside other arguments is no request for
  // help.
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
  // Flushes first, so help that could not be written gives a failing status.
  return output_written() ? 0 : -1;
}
