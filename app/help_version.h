#ifndef WAVWRAP_APP_HELP_VERSION_H_
#define WAVWRAP_APP_HELP_VERSION_H_

/// What the command line asks for: a run, or only the help or the version.
enum class Request { kRun, kHelp, kVersion };

/// kHelp for the one argument --help or -h (on Windows /? too), kVersion for
/// --version or -V; kRun for anything else, which parse_command_line judges.
[[nodiscard]] Request request_of(int argument_count, const char* const* arguments);

/// Prints the help or the version; returns the exit status.
[[nodiscard]] int answer(Request request);

#endif  // WAVWRAP_APP_HELP_VERSION_H_
