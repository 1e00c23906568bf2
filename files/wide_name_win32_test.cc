#include "files/wide_name_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideName, EveryWindowsNameComesBackTheSame) {
  const struct {
    const char* what;
    std::wstring wide;
    std::string name;
  } cases[] = {
      {"ASCII", L"take1.raw", "take1.raw"},
      {"two bytes and three", L"x\u00e4\u9332\u97f3", "x\xc3\xa4\xe9\x8c\xb2\xe9\x9f\xb3"},
      {"a pair: four bytes", L"\U0001F399.raw", "\xf0\x9f\x8e\x99.raw"},
      {"a high half alone", std::wstring{L'a', wchar_t(0xD83C), L'b'},
       "a\xed\xa0\xbc"
       "b"},
      {"a low half alone, last", std::wstring{L'a', wchar_t(0xDF99)}, "a\xed\xbe\x99"},
      {"halves the wrong way round", std::wstring{wchar_t(0xDF99), wchar_t(0xD83C)}, "\xed\xbe\x99\xed\xa0\xbc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(name_of_wide(c.wide), c.name);
    EXPECT_EQ(wide_of_name(c.name), c.wide);
  }
}

TEST(WideName, BytesThatSpellNoCharacterReadAsReplacements) {
  const struct {
    const char* what;
    std::string name;
    std::wstring wide;
  } cases[] = {
      {"a stray continuation",
       "a\x80"
       "b",
       L"a\uFFFDb"},
      {"a lead cut short", "a\xe9\x8c", L"a\uFFFD"},
      {"an overlong slash", "\xc0\xaf", L"\uFFFD\uFFFD"},
      {"past the last code point", "\xf4\x90\x80\x80", L"\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wide_of_name(c.name), c.wide);
  }
}

}  // namespace
