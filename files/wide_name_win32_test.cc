/*
 * Checks the Windows name conversions: UTF-16 to UTF-8 and back, names to full paths, and which
 * names Windows can hold. Each test walks a table of its own and shares no state with the others.
 * Only the path test depends on its surroundings, building what it expects from the current
 * folder.
 */
#include "files/wide_name_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only a high half followed by a low one is joined into four bytes; the same halves reversed stay
// two units of three bytes each.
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

// A bad lead takes along the continuations it could have had: 0xF4 swallows three, giving one
// U+FFFD, while 0xC0 can lead nothing, so 0xC0 0xAF gives two.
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

// Past Win32's normalisation, every name is the file it names: a trailing dot
// or space and a device-like name kept, "." and ".." steps resolved.
TEST(PathOfName, IsTheFullPathOfTheNameAsItStands) {
  // Given no buffer, the call returns the size with the closing null; the second call returns the
  // length without it, so the resize drops the null.
  std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  ASSERT_GE(folder.size(), 3u);
  ASSERT_EQ(folder[1], L':') << "a drive's folder";
  const std::wstring here = LR"(\\?\)" + folder + (folder.back() == L'\\' ? L"" : L"\\");
  const std::wstring parent = folder.substr(0, folder.find_last_of(L'\\', folder.size() - 2));
  const struct {
    const char* name;
    std::wstring path;
  } cases[] = {
      {"b.zdk", here + L"b.zdk"},          {"b.zdk.", here + L"b.zdk."},
      {"x.zdk ", here + L"x.zdk "},        {"CON.zdk", here + L"CON.zdk"},
      {"sub/x.WAV", here + L"sub\\x.WAV"}, {"sub/./x.WAV", here + L"sub\\x.WAV"},
      {"sub/../x.WAV", here + L"x.WAV"},   {"C:\\elsewhere\\x.WAV", LR"(\\?\C:\elsewhere\x.WAV)"},
  };
  // The folder sub need not exist, as the path is worked out from the text alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_of_name(c.name), c.path);
  }
  // A folder right under the root, such as C:\work, leaves just C: as parent, two characters, and
  // goes unchecked.
  if (parent.size() > 2) {
    EXPECT_EQ(path_of_name("../x.WAV"), LR"(\\?\)" + parent + L"\\x.WAV");
  }
}

// Device names are compared with the whole stem, so CONSOLE and COM10 pass, while NUL followed by
// a blank loses the blank and is refused.
TEST(WindowsCanHoldName, RefusesWhatNoWindowsProgramCouldOpenByName) {
  const struct {
    const char* name;
    bool holds;
  } cases[] = {
      {"A.WAV", true},
      {"CONSOLE.WAV", true},
      {"COM10.WAV", true},
      {"x.WAV.bak", true},
      {"b.WAV.", false},
      {"x.WAV ", false},
      {"CON.WAV", false},
      {"con", false},
      {"aux.zdk.WAV", false},
      {"NUL .WAV", false},
      {"COM1.WAV", false},
      {"lpt9", false},
      {"COM\xc2\xb9.WAV", false},
      {"a<b.WAV", false},
      {"a?b.WAV", false},
      {"a\x01.WAV", false},
      {"sub/CON.WAV", false},
      {"sub.x/A.WAV", true},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows_can_hold_name(c.name), c.holds);
  }
}

}  // namespace
