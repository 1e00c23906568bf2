#ifndef WAVWRAP_APP_LETTER_CASE_H_
#define WAVWRAP_APP_LETTER_CASE_H_

#include <string>
#include <string_view>

/// Whether the two are equal byte by byte, the ASCII letters a to z and A to Z
/// equal to their other case; on Unix, a Shift_JIS trail byte that equals an
/// ASCII letter folds like one (Windows names are UTF-8 here, which has none).
[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view left, std::string_view right);

/// text with its ASCII letters in upper case, every other byte as it was.
[[nodiscard]] std::string with_ascii_case_folded(std::string_view text);

/// name with every letter in upper case, as a file system that ignores letter
/// case folds it: on Unix the name read as UTF-8, where a byte that is none
/// folds as ASCII; on Windows, whose files keep one number whatever the
/// spelling, ASCII alone.
[[nodiscard]] std::string with_letter_case_folded(std::string_view name);

#endif  // WAVWRAP_APP_LETTER_CASE_H_
