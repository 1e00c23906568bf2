#ifndef WAVWRAP_FILES_TEMPORARY_NAME_H_
#define WAVWRAP_FILES_TEMPORARY_NAME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The hidden name of a run's temporary in folder (empty, or ending in a
/// separator): .wavwrap-<process>-<count>.tmp, short whatever the destination.
[[nodiscard]] std::string temporary_name(const std::string& folder, std::uint64_t process, unsigned count);

/// The process whose temporary name is, if it is one of that form and nothing else.
[[nodiscard]] std::optional<std::uint64_t> maker_of_temporary(std::string_view name);

#endif  // WAVWRAP_FILES_TEMPORARY_NAME_H_
