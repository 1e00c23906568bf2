/*
 * Runs a table of byte strings through decode_utf8 and, where one decodes, through append_utf8,
 * which must rebuild the same bytes.
 */
#include "files/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DecodesShortestFormsOnlyAndGivesThemBackByteForByte) {
  const struct {
    const char* what;
    std::string bytes;
    std::size_t length;  // 0: starts no code point
    char32_t point;
  } cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"two bytes", "\xc3\xa4", 2, U'\u00e4'},
      {"three bytes", "\xe3\x81\x82", 3, U'\u3042'},
      {"four bytes", "\xf0\x9f\x8e\xb5", 4, U'\U0001f3b5'},
      {"an unpaired surrogate, as a Windows name may hold", "\xed\xa0\x80", 3, 0xD800},
      {"overlong", "\xc0\xaf", 0, 0},
      {"overlong in three", "\xe0\x80\xaf", 0, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
      {"cut short", "\xe3\x81", 0, 0},
      {"a lone continuation byte", "\x80", 0, 0},
      {"a continuation missing", "\xe3\x41\x82", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char32_t point = 0;
    // A wrong length ends the whole test here, so later rows go unchecked.
    ASSERT_EQ(decode_utf8(c.bytes, point), c.length);
    // A refused row has no code point to compare; the zero in its last column is filler.
    if (c.length == 0) continue;
    EXPECT_EQ(point, c.point);
    std::string encoded;
    append_utf8(encoded, point);
    // Holds because each accepted row is exactly one code point, with nothing after it.
    EXPECT_EQ(encoded, c.bytes);
  }
}

}  // namespace
