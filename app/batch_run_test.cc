#include "app/batch_run.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"

namespace {

struct MappingCase {
  const char* source_suffix;
  const char* target_suffix;
  const char* entry_name;
  const char* expected;  // nullptr: no match
};

TEST(MapName, ReplacesAnEndingThatMatchesIgnoringAsciiCase) {
  const MappingCase cases[] = {
      {"ZDK", "WAV", "A.ZDK", "A.WAV"},
      {"ZDK", "WAV", "a.zdk", "a.WAV"},
      {"ZDK", "WAV", "mIxEd.ZdK", "mIxEd.WAV"},
      {"ZDK", "WAV", "XZDK", "XWAV"},
      {"ZDK", "WAV", "ZDK", "WAV"},
      {"ZDK", "WAV", "B.ZDK.bak", nullptr},
      {"ZDK", "WAV", "DK", nullptr},
      {"ZDK", "WAV", "", nullptr},
      {"ZDK", "WAV", "A.ZDL", nullptr},
      {".zdk", ".wav", "A.ZDK", "A.wav"},
      {".zdk", ".wav", "AZDK", nullptr},
      {"ZDK", "", "A.ZDK", "A."},
      {"", "WAV", "A.ZDK", "A.ZDKWAV"},
      {"", "WAV", ".", ".WAV"},
      {"ZDK", "X.ZDK", "A.ZDK", "A.X.ZDK"},
      // Trail byte 0x61 of ヂ folds with 0x41 of ア; whole characters are not compared.
      {"\x83\x61", "WAV", "\x83\x41", "WAV"},
      {"X\x83\x61", "WAV", "\x82\xa0x\x83\x41", "\x82\xa0WAV"},
      // Bytes above 0x7F never fold: full-width Ａ (82 60) is not ａ (82 81).
      {"\x82\x60", "WAV", "\x82\x81", nullptr},
      {"\xe4", "WAV", "\xc4", nullptr},
      // Only letters fold: '@' (0x40) and '`' (0x60) differ by the case bit too.
      {"@", "WAV", "`", nullptr},
      {"[", "WAV", "{", nullptr},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(std::string(c.source_suffix) + " -> " + c.target_suffix + " on \"" + c.entry_name + "\"");
    const RunSettings settings{c.source_suffix, c.target_suffix};
    std::string destination = "left over";
    const bool matched = map_name(c.entry_name, settings, destination);
    EXPECT_EQ(matched, c.expected != nullptr);
    if (matched && c.expected != nullptr) {
      EXPECT_EQ(destination, c.expected);
    }
  }
}

TEST(MapName, DestinationMayOutgrowAnyFixedBuffer) {
  const std::string long_suffix(5000, 'W');
  const RunSettings settings{"ZDK", long_suffix.c_str()};
  const std::string name = std::string(252, 'n') + ".ZDK";
  std::string destination;
  ASSERT_TRUE(map_name(name, settings, destination));
  EXPECT_EQ(destination, std::string(252, 'n') + "." + long_suffix);
}

}  // namespace
