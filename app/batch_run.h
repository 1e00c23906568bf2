#ifndef WAVWRAP_APP_BATCH_RUN_H_
#define WAVWRAP_APP_BATCH_RUN_H_

#include <string>
#include <string_view>

#include "app/command_line.h"

/// The whole run: settings, one pass over the current directory, exit status.
int run_batch(int argument_count, char** arguments);

/// True when entry_name ends with the source suffix (ASCII case ignored); then
/// destination_name is entry_name with that ending replaced by the target suffix.
[[nodiscard]] bool map_name(std::string_view entry_name, const RunSettings& settings, std::string& destination_name);

#endif  // WAVWRAP_APP_BATCH_RUN_H_
