#ifndef WAVWRAP_APP_ASCII_CASE_H_
#define WAVWRAP_APP_ASCII_CASE_H_

#include <string>
#include <string_view>

/// Whether the two are equal byte by byte, the ASCII letters a to z and A to Z
/// equal to their other case; on Unix, a Shift_JIS trail byte that equals an
/// ASCII letter folds like one (Windows names are UTF-8 here, which has none).
[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view left, std::string_view right);

/// text with its ASCII letters in upper case, every other byte as it was.
[[nodiscard]] std::string with_ascii_case_folded(std::string_view text);

#endif  // WAVWRAP_APP_ASCII_CASE_H_
