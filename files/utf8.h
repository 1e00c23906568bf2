#ifndef WAVWRAP_FILES_UTF8_H_
#define WAVWRAP_FILES_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

/// The code point that text starts with, in shortest-form UTF-8, and its
/// length in bytes; 0 when the bytes start none. Surrogates pass, as a
/// Windows name may hold one unpaired and must come back as it was.
[[nodiscard]] std::size_t decode_utf8(std::string_view text, char32_t& point);

/// Appends point as UTF-8.
void append_utf8(std::string& text, char32_t point);

#endif  // WAVWRAP_FILES_UTF8_H_
