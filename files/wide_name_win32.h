#ifndef WAVWRAP_FILES_WIDE_NAME_WIN32_H_
#define WAVWRAP_FILES_WIDE_NAME_WIN32_H_

#include <windows.h>

#include <string>
#include <string_view>

// On Windows the run spells every name in UTF-8 and the system's calls take
// UTF-16; half a surrogate pair alone passes as its own three bytes, so that
// every name read comes back the same.

/// name as the system's wide calls take it; bytes that spell no character,
/// which no name of the run's own spelling has, become U+FFFD.
[[nodiscard]] std::wstring wide_of_name(std::string_view name);

/// name as the full \\?\ path the wide calls take as it stands, past Win32's
/// normalisation, so that a trailing dot or space and a device-like name are
/// names like any other and a path may pass MAX_PATH; "." and ".." resolved.
[[nodiscard]] std::wstring path_of_name(std::string_view name);

/// Whether Windows can hold name's last step as a file's name: not with a
/// trailing dot or space, a device name (CON, COM1.x), <>:"|?* or a control character.
[[nodiscard]] bool windows_can_hold_name(std::string_view name);

/// The run's spelling of a wide name.
[[nodiscard]] std::string name_of_wide(std::wstring_view wide);

/// Text in a code page (Shift_JIS, the ANSI one) as UTF-16; empty where the
/// system cannot convert it.
[[nodiscard]] std::wstring wide_of_text(std::string_view text, UINT code_page);

/// UTF-16 in a code page, what it lacks as '?': never a look-alike, which
/// could be another file's name. Empty where the system cannot convert it.
[[nodiscard]] std::string text_of_wide(std::wstring_view wide, UINT code_page);

#endif  // WAVWRAP_FILES_WIDE_NAME_WIN32_H_
