#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/expected_output.h"
#include "tests/scratch_folder.h"
#include "tests/small_tmpfs.h"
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

// A failure's message is converted too, and on a terminal followed by the
// system's own wording of its error; a file or a pipe gets the message alone.
TEST(Terminal, AFailureIsFollowedByItsReasonOnATerminalOnly) {
  SKIP_ON_WINDOWS("Unix terminals and locales: wine makes no console of a pseudo-terminal");
  const ScratchFolder folder;
  const SmallTmpfs disk(folder / "small", "1m");
  const struct {
    const char* what;
    std::function<std::string()> plant;  // the folder to run in
    std::string shown;                   // on a terminal in C.UTF-8
    std::string piped;
    bool needs_tmpfs = false;
  } cases[] = {
      {"a folder named like a source",
       [&folder] {
         ::mkdir((folder / "source").c_str(), 0755);
         ::mkdir((folder / "source/D.ZDK").c_str(), 0755);
         return folder / "source";
       },
       "D.ZDK => D.WAV\nエラー：D.ZDKが開けません。\nIs a directory\n",
       report("D.ZDK", "D.WAV") + cannot_open("D.ZDK")},
      {"a folder named like the destination",
       [&folder] {
         ::mkdir((folder / "destination").c_str(), 0755);
         write_file(folder / "destination/D.ZDK", "data");
         ::mkdir((folder / "destination/D.WAV").c_str(), 0755);
         return folder / "destination";
       },
       "D.ZDK => D.WAV\nエラー：D.WAVが開けません。\nIs a directory\n",
       report("D.ZDK", "D.WAV") + cannot_open("D.WAV")},
      {"a full disk",
       [&disk] {
         write_file(disk.path() + "/A.ZDK", std::string(700 << 10, 'a'));
         return disk.path();
       },
       "A.ZDK => A.WAV\nエラー：A.WAVに書き込めません。\nNo space left on device\n",
       report("A.ZDK", "A.WAV") + cannot_write("A.WAV"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_tmpfs && !disk.mounted()) {
      std::cout << "skipped: a full disk needs a tmpfs mounted\n";
      continue;
    }
    const std::string where = c.plant();
    for (const bool on_terminal : {true, false}) {
      SCOPED_TRACE(on_terminal ? "on a terminal" : "in a pipe");
      if (c.needs_tmpfs) (void)::unlink((where + "/A.WAV").c_str());  // what the full disk's run left, if anything
      const ToolRun run =
          run_tool(where, wavwrap_arguments("ZDK", "WAV"), {.locale = "C.UTF-8", .on_terminal = on_terminal});
      EXPECT_EQ(run.status, 255);
      EXPECT_TRUE(run.output.ends_with(on_terminal ? c.shown : c.piped)) << run.output;
    }
  }
}

// On a terminal no name can drive it: the control characters in names show
// as '?', where a file or a pipe gets every byte; the folder keeps them all.
TEST(Terminal, ControlCharactersOfNamesShowAsQuestionMarks) {
  SKIP_ON_WINDOWS("Unix terminals and locales: wine makes no console of a pseudo-terminal");
  const struct {
    const char* what;
    std::string stem;
    std::string shown;
    const char* locale = "C.UTF-8";  // named, not installed, it is taken by its name's character set
  } cases[] = {
      {"a sequence that sets the title and clears the screen", "a\x1b]0;owned\x07\x1b[2J", "a?]0;owned??[2J"},
      {"a newline and a tab", "two\nlines\t", "two?lines?"},
      {"DEL", "del\x7f", "del?"},
      {"a C1 control in UTF-8",
       "csi\xc2\x9b"
       "2J",
       "csi?2J"},
      {"letters beyond ASCII, and a byte of no character", "\xc3\xa4\xe9\x9f\xb3\xff", "\xc3\xa4\xe9\x9f\xb3\xff"},
      {"a C1 byte in ISO-8859-1, a letter beside it kept",
       "csi\x9b"
       "2J\xe4",
       "csi?2J\xe4", "xx_XX.ISO-8859-1"},
      {"the same bytes in EUC-JP, parts of characters", "\x8e\xb1\xa4\xa2", "\x8e\xb1\xa4\xa2", "xx_XX.eucJP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchFolder folder;
    write_file(folder / (c.stem + ".ZDK"), "data");
    const ToolRun shown =
        run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"), {.locale = c.locale, .on_terminal = true});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(shown.output.ends_with(report(c.shown + ".ZDK", c.shown + ".WAV"))) << shown.output;
    EXPECT_EQ(read_file(folder / (c.stem + ".WAV")).size(), 48u);
    ASSERT_EQ(::unlink((folder / (c.stem + ".WAV")).c_str()), 0);
    const ToolRun piped = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"), {.locale = "C.UTF-8"});
    EXPECT_EQ(piped.output, run_opening() + report(c.stem + ".ZDK", c.stem + ".WAV"));
  }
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

// What a terminal shows once every byte is written, a line of cells per
// line, blanks at their ends dropped: a carriage return goes back to the
// line's start, a newline to the next line's (as the tool's line ends do on
// a terminal that translates them). Of the escape sequences, those a Windows
// console under wine writes for its blanking: ESC [ K blanks the rest of the
// line, ESC [ n C moves n cells on; the rest (the cursor hidden, shown) show nothing.
std::string screen_of(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    std::string& line = lines.back();
    if (byte == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      const std::size_t final = bytes.find_first_of("ABCDEFGHJKSTfhlm", at + 2);
      if (final == std::string::npos) break;
      const std::string parameter = bytes.substr(at + 2, final - at - 2);
      if (bytes[final] == 'K' && line.size() > column) line.resize(column);
      if (bytes[final] == 'C') column += parameter.empty() ? 1 : std::stoul(parameter);
      at = final;
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      column = 0;
      if (byte == '\n') lines.emplace_back();
      continue;
    }
    if (line.size() <= column) line.resize(column + 1, ' ');
    line[column++] = byte;
  }
  std::string shown;
  for (std::string& line : lines) shown += line.substr(0, line.find_last_not_of(' ') + 1) + '\n';
  shown.pop_back();  // the line the cursor is on has no newline
  return shown;
}

// Output, or a screen, from the run's first message on: on standard error
// wine writes lines of its own (a missing 32-bit part, no display) before
// the program starts.
std::string from_first_message(const std::string& text) {
  return kToolRunsOnWindows ? text.substr(std::min(text.find("[ZDK]->[WAV]"), text.size())) : text;
}

// The bytes done of each drawing of the line, as it shows them ("412 MiB").
std::vector<std::string> done_figures(const std::string& output) {
  std::vector<std::string> figures;
  for (std::size_t at = 0; (at = output.find(" / 1.00 GiB  ", at)) != std::string::npos; ++at) {
    std::size_t start = at;
    while (start > 0 && std::strchr("0123456789. KMGiB", output[start - 1]) != nullptr) --start;
    figures.push_back(output.substr(start, at - start));
  }
  return figures;
}

// Three sources in the order the tool lists them (its first run tells), the
// middle one then made large, so that the last one's message comes while the
// line is up. The large one is sparse; its copy is 1 GiB of data in the
// scratch folder. Their names, in that order.
std::vector<std::string> three_sources_the_middle_large(const ScratchFolder& folder) {
  for (const char* name : {"a.ZDK", "b.ZDK", "c.ZDK"}) write_file(folder / name, "data");
  std::vector<std::string> order;
  std::istringstream lines(run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV")).output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" => ") != std::string::npos) order.push_back(line.substr(0, line.find(" => ")));
  }
  for (const std::string& name : order) (void)::unlink((folder / (name.substr(0, 1) + ".WAV")).c_str());
  if (order.size() == 3 && ::truncate((folder / order[1]).c_str(), 1LL << 30) != 0) order.clear();
  return order;
}

// The first run's messages for the three, up to and with the large one's, and all of them.
std::string reports_of(const std::vector<std::string>& order, std::size_t count) {
  std::string messages;
  for (std::size_t i = 0; i < count; ++i) messages += report(order[i], order[i].substr(0, 1) + ".WAV");
  return messages;
}

// Long work on a terminal shows a line of its progress on standard error,
// redrawn in place with the bytes moving and the name of the file that takes
// so long; blanked before the message that comes while it shows, and as the
// run ends, fails or is stopped, it leaves the screen as the messages alone
// would. A pipe gets not a byte of it. Under wine, a console whose output a
// pseudo-terminal shows.
TEST(Terminal, LongWorkShowsAProgressLineThatLeavesNothingBehind) {
  const ScratchFolder folder;
  const std::vector<std::string> order = three_sources_the_middle_large(folder);
  ASSERT_EQ(order.size(), 3u);
  const std::string large = order[1].substr(0, 1);
  const std::string shown_name = "  " + large + ".WAV";
  const std::string last = reports_of(order, 3).substr(reports_of(order, 2).size());
  const int stopped = kToolRunsOnWindows ? kControlCExitStatus : 128 + SIGINT;
  const struct {
    const char* what;
    bool on_terminal;
    std::string end;  // after the messages up to the large file's
    int status;
    int signal = 0;  // sent once the line shows the large file's name
    rlim_t file_size_limit = RLIM_INFINITY;
    const char* windows_skip = nullptr;
  } cases[] = {
      {"on a terminal", true, last, 0},
      {"in a pipe", false, last, 0},
      {"stopped on a terminal", true, "", stopped, SIGINT},
      {"failed on a terminal", true, "エラー：" + large + ".WAVに書き込めません。\nFile too large\n", 255, 0, 512 << 20,
       "a file-size limit, and its wording"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (skipped_on_windows(c.what, c.windows_skip)) continue;
    for (const std::string& name : order) (void)::unlink((folder / (name.substr(0, 1) + ".WAV")).c_str());
    const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"),
                                 {.file_size_limit = c.file_size_limit,
                                  .locale = "C.UTF-8",
                                  .on_terminal = c.on_terminal,
                                  .errors_too = true,
                                  .paced_ms = 10,
                                  .kill_once_shown = c.signal != 0 ? shown_name.c_str() : nullptr,
                                  .kill_signal = c.signal});
    const std::string up_to_large = reports_of(order, 2);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(::access((folder / (large + ".WAV")).c_str(), F_OK) == 0, c.status == 0);
    if (!c.on_terminal) {
      const std::string output = from_first_message(run.output);
      EXPECT_EQ(kToolRunsOnWindows ? without_carriage_returns(output) : output, run_opening() + up_to_large + c.end);
      continue;
    }
    // Stopped, the large file's message may not have come yet: its turn
    // waits for it when the run's own thread converts it ahead.
    const std::string screen = from_first_message(screen_of(run.output));
    const std::string expected = screen_of(kUtf8Opening + up_to_large + c.end);
    if (c.signal != 0) {
      EXPECT_TRUE(expected.starts_with(screen) && screen.starts_with(screen_of(kUtf8Opening))) << run.output;
    } else {
      EXPECT_EQ(screen, expected) << run.output;
    }
    // Drawn again and again, the bytes done moving on.
    const std::vector<std::string> figures = done_figures(run.output);
    ASSERT_FALSE(figures.empty()) << run.output;
    if (c.signal == 0) {
      EXPECT_NE(figures.front(), figures.back()) << run.output;
    }
    EXPECT_NE(run.output.find("/s  "), std::string::npos);
    EXPECT_NE(run.output.find(shown_name), std::string::npos);
  }
}

// A terminal held (Ctrl-S) for a second with the line up holds up neither a
// stop, which ends the run by its signal while it is held, nor the run, whose
// messages go to a file; where they go to the terminal, one due while it is
// held still starts on a line of its own once it is let go.
TEST(Terminal, AHeldTerminalHoldsUpNeitherAStopNorTheRun) {
  SKIP_ON_WINDOWS("Ctrl-S holds a Unix terminal");
  const ScratchFolder folder;
  const std::vector<std::string> order = three_sources_the_middle_large(folder);
  ASSERT_EQ(order.size(), 3u);
  const std::string large = order[1].substr(0, 1) + ".WAV";
  const std::string log = folder / "log";
  const struct {
    const char* what;
    int signal;
    int status;
    const char* output_file;
  } cases[] = {{"stopped", SIGTERM, 128 + SIGTERM, nullptr},
               {"run to its end, the messages in a file", 0, 0, log.c_str()},
               {"run to its end, the messages on the terminal", 0, 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : order) (void)::unlink((folder / (name.substr(0, 1) + ".WAV")).c_str());
    const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"),
                                 {.output_file = c.output_file,
                                  .locale = "C.UTF-8",
                                  .on_terminal = true,
                                  .errors_too = true,
                                  .paced_ms = 10,
                                  .kill_once_shown = "B/s",
                                  .hold_terminal = true,
                                  .kill_signal = c.signal});
    EXPECT_EQ(run.status, c.status) << run.output;
    std::vector<std::string> names = folder.names();
    EXPECT_EQ(std::ranges::count_if(names, is_leftover_temporary), 0);
    if (c.signal != 0) continue;  // the large file may be made by then, or not
    EXPECT_EQ(::access((folder / large).c_str(), F_OK), 0);
    if (c.output_file != nullptr) {
      EXPECT_EQ(read_file(log), run_opening() + reports_of(order, 3));
    } else {
      EXPECT_EQ(screen_of(run.output), screen_of(kUtf8Opening + reports_of(order, 3))) << run.output;
    }
  }
}

// A UTF-8 terminal is shown a name on the line only where it fits, measured
// as the terminal shows it: a Japanese character takes two columns, not its
// three bytes, and every byte of a sequence that is no character one, as the
// replacement shown for it.
TEST(Terminal, ANameOnTheLineIsMeasuredAsTheTerminalShowsIt) {
  SKIP_ON_WINDOWS("UTF-8 terminals");
  const auto repeated = [](const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
  };
  const struct {
    const char* what;
    std::string stem;
    bool fits;
  } cases[] = {
      {"Japanese in UTF-8: 20 columns, 30 bytes", repeated("\xe3\x83\x86", 10), true},
      {"Shift_JIS, no UTF-8 character: 40 columns", repeated("\x83\x65", 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchFolder folder;
    write_file(folder / (c.stem + ".ZDK"), "");
    ASSERT_EQ(::truncate((folder / (c.stem + ".ZDK")).c_str(), 1LL << 30), 0);  // its copy is 1 GiB of data
    const ToolRun run = run_tool(
        folder.path(), wavwrap_arguments("ZDK", "WAV"),
        {.locale = "C.UTF-8", .on_terminal = true, .errors_too = true, .paced_ms = 10, .terminal_columns = 70});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find("  " + c.stem + ".WAV") != std::string::npos, c.fits) << run.output;
    // Every drawing of the line, after the one message, in fewer columns than
    // the terminal's 70: a byte each here, the name being left out.
    std::istringstream draws(run.output.substr(run.output.rfind('\n') + 1));
    for (std::string draw; !c.fits && std::getline(draws, draw, '\r');) EXPECT_LE(draw.size(), 69u) << draw;
  }
}

// Work done within a second shows no line: a terminal gets the messages
// alone. (A machine so loaded that 4 KiB take a second would show one.)
TEST(Terminal, ShortWorkShowsNoProgressLine) {
  const ScratchFolder folder;
  write_file(folder / "a.ZDK", std::string(4096, 'a'));
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("ZDK", "WAV"),
                               {.locale = "C.UTF-8", .on_terminal = true, .errors_too = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find("B/s"), std::string::npos) << run.output;
  // A Unix terminal gets the very bytes; a console under wine writes its own sequences around them.
  EXPECT_EQ(kToolRunsOnWindows ? from_first_message(screen_of(run.output)) : run.output,
            kToolRunsOnWindows ? screen_of(kUtf8Opening + report("a.ZDK", "a.WAV"))
                               : kUtf8Opening + report("a.ZDK", "a.WAV"));
}

}  // namespace
