#ifndef WAVWRAP_APP_RUN_SETTINGS_H_
#define WAVWRAP_APP_RUN_SETTINGS_H_

#include <cstdint>

/// The six command-line settings of a run.
struct RunSettings {
  const char* source_suffix = "";
  const char* target_suffix = "";
  std::int32_t sample_rate = 0;
  std::int32_t bits_per_sample = 0;
  std::int32_t channel_count = 0;
  std::int32_t buffer_size = 0;
};

/// Filled once by parse_command_line, read-only afterwards.
extern RunSettings run_settings;

/// Reads a decimal number the way atol does, wrapping in 32 bits.
[[nodiscard]] std::int32_t read_number(const char* text);

/// Fills run_settings from exactly six arguments and echoes the suffixes;
/// any other count prints the usage example and ends the process.
void parse_command_line(int argument_count, char** arguments);

#endif  // WAVWRAP_APP_RUN_SETTINGS_H_
