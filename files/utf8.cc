/*
 * Turns UTF-8 bytes into code points and back, one at a time and without shared state, so a caller
 * walks a text by advancing by each returned length.
 */
#include "files/utf8.h"

#include <cstdint>

std::size_t decode_utf8(std::string_view text, char32_t& point) {
  if (text.empty()) return 0;
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || text.size() < length) return 0;
  // Masks off the length marker: for three bytes 0x7F >> 3 is 0x0F, so a lead of 0xE3 leaves 3,
  // and each continuation then adds six bits.
  char32_t decoded = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    decoded = (decoded << 6) | (byte(i) & 0x3Fu);
  }
  // The least value each length may carry: 0xC0 0xAF decodes to 0x2F, below 0x80, so this overlong
  // slash is refused.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (decoded < kShortest[length] || decoded > 0x10FFFF) return 0;
  point = decoded;
  return length;
}

void append_utf8(std::string& text, char32_t point) {
  const auto byte = [&text](char32_t value) { text += static_cast<char>(static_cast<unsigned char>(value)); };
  if (point < 0x80) {
    byte(point);
  } else if (point < 0x800) {
    byte(0xC0 | (point >> 6));
    byte(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    byte(0xE0 | (point >> 12));
    byte(0x80 | ((point >> 6) & 0x3F));
    byte(0x80 | (point & 0x3F));
  } else {
    byte(0xF0 | (point >> 18));
    byte(0x80 | ((point >> 12) & 0x3F));
    byte(0x80 | ((point >> 6) & 0x3F));
    byte(0x80 | (point & 0x3F));
  }
}
