#ifndef WAVWRAP_APP_LETTER_CASE_H_
#define WAVWRAP_APP_LETTER_CASE_H_

#include <string>
#include <string_view>

/// name with every letter in upper case, as a file system that ignores letter
/// case folds it: on Unix the name read as UTF-8, where a byte that is none
/// folds as ASCII; on Windows, whose files keep one number whatever the
/// spelling, ASCII alone.
[[nodiscard]] std::string with_letter_case_folded(std::string_view name);

#endif  // WAVWRAP_APP_LETTER_CASE_H_
