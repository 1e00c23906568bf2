#ifndef WAVWRAP_TESTS_SHIFT_JIS_H_
#define WAVWRAP_TESTS_SHIFT_JIS_H_

#include <string>

/// The Shift_JIS (code page 932) bytes of a UTF-8 text, converted by iconv.
std::string shift_jis(const std::string& utf8);

#endif  // WAVWRAP_TESTS_SHIFT_JIS_H_
