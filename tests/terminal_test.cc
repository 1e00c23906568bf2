#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/expected_output.h"
#include "tests/scratch_folder.h"
#include "tests/tool_run.h"

namespace {

// What every run with the standard arguments prints first, as a UTF-8 terminal shows it.
constexpr const char* kUtf8Opening =
    "[ZDK]->[WAV]\nサンプリング周波数：22050 Hz \n量子化ビット数：16 bit \nチャンネル数：2 ch\n\n";

TEST(Terminal, ShowsTheTextsInTheLocalesCharacterSetAndNamesAsTheirBytes) {
  SKIP_ON_WINDOWS("Unix terminals and locales: wine makes no console of a pseudo-terminal");
  ScratchFolder folder;
  const std::string name = "take\xff.ZDK";  // no valid UTF-8: must arrive untouched
  write_file(folder / name, "data");
  const ToolRun run =
      run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"), {.locale = "C.UTF-8", .on_terminal = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, std::string(kUtf8Opening) + report(name, "take\xff.WAV"));
}

TEST(Terminal, FailureMessagesAreConvertedToo) {
  SKIP_ON_WINDOWS("Unix terminals and locales: wine makes no console of a pseudo-terminal");
  ScratchFolder folder;
  ::mkdir((folder / "D.ZDK").c_str(), 0755);
  const ToolRun run =
      run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"), {.locale = "C.UTF-8", .on_terminal = true});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.output.ends_with("D.ZDK => D.WAV\nエラー：D.ZDKが開けません。\n")) << run.output;
}

// Pipes and files always get the Shift_JIS bytes; a terminal in the plain C
// locale, which claims ASCII, is shown UTF-8 as such terminals nearly all are.
TEST(Terminal, PipesGetShiftJisBytesAndPlainTerminalsUtf8) {
  SKIP_ON_WINDOWS("Unix terminals and locales: wine makes no console of a pseudo-terminal");
  const struct {
    const char* locale;
    bool on_terminal;
    std::string expected;
  } cases[] = {{"C.UTF-8", false, run_opening()},
               {"C", false, run_opening()},
               {"C", true, kUtf8Opening},
               {"POSIX", true, kUtf8Opening},
               // Named but not installed: the name's character set, else UTF-8.
               {"xx_XX.UTF-8", true, kUtf8Opening},
               {"xx_XX.utf8@euro", true, kUtf8Opening},
               {"xx_XX", true, kUtf8Opening},
               {"xx_XX.SJIS", true, run_opening()},
               {"xx_XX.SJIS", false, run_opening()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << (c.on_terminal ? " on a terminal" : " in a pipe"));
    ScratchFolder folder;
    const ToolRun run =
        run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"), {.locale = c.locale, .on_terminal = c.on_terminal});
    EXPECT_EQ(run.output, c.expected);
  }
}

}  // namespace
