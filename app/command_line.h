#ifndef WAVWRAP_APP_COMMAND_LINE_H_
#define WAVWRAP_APP_COMMAND_LINE_H_

#include <cstdint>
#include <optional>

/// The six command-line settings of a run.
struct RunSettings {
  const char* source_suffix = "";
  const char* target_suffix = "";
  std::int32_t sample_rate = 0;
  std::int32_t bits_per_sample = 0;
  std::int32_t channel_count = 0;
  std::int32_t buffer_size = 0;
};

/// Reads a decimal number the way atol does, wrapping in 32 bits.
[[nodiscard]] std::int32_t read_number(const char* text);

/// The settings from exactly six arguments, the suffixes the arguments
/// themselves; nothing for any other count.
[[nodiscard]] std::optional<RunSettings> parse_command_line(int argument_count, char** arguments);

/// What the command line asks for: a run, or only the help or the version.
enum class Request { kRun, kHelp, kVersion };

/// kHelp for the one argument --help or -h (on Windows /? too), kVersion for
/// --version or -V; kRun for anything else, which parse_command_line judges.
[[nodiscard]] Request request_of(int argument_count, const char* const* arguments);

/// Prints the help or the version; returns the exit status.
[[nodiscard]] int answer(Request request);

#endif  // WAVWRAP_APP_COMMAND_LINE_H_
