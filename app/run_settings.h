#ifndef WAVWRAP_APP_RUN_SETTINGS_H_
#define WAVWRAP_APP_RUN_SETTINGS_H_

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

#endif  // WAVWRAP_APP_RUN_SETTINGS_H_
