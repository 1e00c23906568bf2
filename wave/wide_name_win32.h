#ifndef WAVWRAP_WAVE_WIDE_NAME_WIN32_H_
#define WAVWRAP_WAVE_WIDE_NAME_WIN32_H_

#include <string>
#include <string_view>

// On Windows the run spells every name in UTF-8, whatever the ANSI code page
// holds, and the system's calls take the UTF-16 form. Half of a surrogate pair
// standing alone, which a Windows name may hold, passes as its own three
// bytes, so that every name read comes back the same.

/// name as the system's wide calls take it.
[[nodiscard]] std::wstring wide_name(std::string_view name);

/// The run's spelling of a wide name.
[[nodiscard]] std::string name_of_wide(std::wstring_view wide);

#endif  // WAVWRAP_WAVE_WIDE_NAME_WIN32_H_
