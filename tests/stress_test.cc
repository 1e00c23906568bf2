/*
 * Runs the tool as a separate process on folders that strain it: very many files, a kill halfway,
 * odd names and extreme arguments. Each test fills a ScratchFolder, calls run_tool() on it and
 * reads the folder back. A destination must be expected_header() for the source's length followed
 * by the source's bytes, and the sources themselves must stay as written. Counting the folder's
 * names then shows files that are missing or left over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/expected_header.h"
#include "tests/expected_output.h"
#include "tests/scratch_folder.h"
#include "tests/shift_jis.h"
#include "tests/source_folder.h"
#include "tests/tool_run.h"

namespace {

TEST(Stress, TenThousandSourcesAllConvertExactly) {
  ScratchFolder folder;
  // Wine looks every new name up against the whole folder, ignoring case: a
  // tenth of the folder keeps its run within minutes.
  // Mostly a few KiB, a handful of several MiB, empty and odd lengths among them.
  const auto sources = make_sources(folder.path(), {.count = kToolRunsOnWindows ? 1000 : 10000,
                                                    .seed = 20261220,
                                                    .large_every = 2000,
                                                    .large_size = (4u << 20) + 3,
                                                    .empty_every = 1000});
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments(), {.timeout_seconds = 300});
  ASSERT_EQ(run.status, 0);
  for (const auto& [name, bytes] : sources) {
    // ASSERT leaves at the first difference, so a general failure does not print thousands of
    // whole files.
    ASSERT_EQ(read_file(folder / destination_of(name)),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
    ASSERT_EQ(read_file(folder / name), bytes) << name;
  }
  // One destination for each source and nothing more; names() lists hidden files too, so a
  // forgotten temporary would raise the count.
  EXPECT_EQ(folder.names().size(), 2 * sources.size());
}

// Killed mid-conversion, the run leaves the sources untouched and each
// destination either complete or not there at all; running again completes them.
TEST(Stress, RunKilledMidwayAndRunAgainLosesNothing) {
  ScratchFolder folder;
  std::mt19937 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same data every run
  std::map<std::string, std::string> sources;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "big" + std::to_string(i) + ".ZDK";
    // Each length differs, from 8 MiB to 8 MiB + 11, so a header written for another source does
    // not match.
    sources[name] = random_bytes(random, (8u << 20) + static_cast<std::size_t>(i));
    write_file(folder / name, sources[name]);
  }
  // The kill waits until the tool is seen holding at least one unfinished file; run_tool() itself
  // reports a failure if the run ends before that.
  const ToolRun killed = run_tool(folder.path(), wavwrap_arguments(), {.kill_while_making_files = 1});
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  const std::size_t complete = count_whole_destinations(folder.path(), sources);
  std::vector<std::string> names = folder.names();
  std::erase_if(names, is_leftover_temporary);
  // With 3 destinations complete, for example, 12 + 3 = 15 names must remain once the leftover
  // temporaries are set aside.
  EXPECT_EQ(names.size(), sources.size() + complete);  // nothing half-written, nothing else hidden

  const ToolRun again = run_tool(folder.path(), wavwrap_arguments());
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(folder.names().size(), 2 * sources.size());  // what the killed run left hidden, removed
  for (const auto& [name, bytes] : sources) {
    EXPECT_EQ(read_file(folder / name), bytes) << name;
    EXPECT_EQ(read_file(folder / destination_of(name)),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
  }
}

TEST(Stress, UnusualNamesPassThroughUnharmed) {
  SKIP_ON_WINDOWS("names with bytes that Windows forbids");
  // Among them are bytes that are not valid UTF-8, names that look like options or shell syntax,
  // and a Shift_JIS character whose second byte, 0x5C, is the backslash.
  const std::vector<std::string> stems = {"\x80\x81\xfe\xff", "with space",  " leading space", "-rf",
                                          "--help",           "line\nbreak", "tab\there",      "\x83\x5c",
                                          "*?[glob]",         "$HOME",       "'\"quoted"};
  ScratchFolder folder;
  // Each source holds its own stem, so contents swapped between files would show.
  for (const std::string& stem : stems) write_file(folder / (stem + ".ZDK"), stem);
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());
  ASSERT_EQ(run.status, 0) << run.output;
  for (const std::string& stem : stems) {
    SCOPED_TRACE(stem);
    const std::string source = stem + ".ZDK";
    const std::string destination = stem + ".WAV";
    EXPECT_EQ(read_file(folder / source), stem);
    EXPECT_EQ(read_file(folder / destination), expected_header(static_cast<std::uint32_t>(stem.size())) + stem);
    // Searched for, not compared whole, so the order in which the sources are reported stays open.
    EXPECT_NE(run.output.find(report(source, destination)), std::string::npos);
  }
  EXPECT_EQ(folder.names().size(), 2 * stems.size());
}

// The row of huge numbers expects the value modulo 2^32, not a clamp at the limit: -4294967297 is
// -(2^32 + 1) and gives -1, 18446744073709551617 is 2^64 + 1 and gives 1.
TEST(Stress, ExtremeArgumentsGiveTheDescribedResults) {
  // Far above the 255 bytes that Linux file systems commonly allow a name, yet below the 128 KiB
  // that Linux allows one argument, so the tool still starts.
  const std::string huge(65536, 'W');
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string output_start;
    const char* posix_only = nullptr;  // why the row has no meaning on Windows
  } cases[] = {
      {"a source suffix longer than any name matches nothing",
       {huge, "WAV", "22050", "16", "2", "4096"},
       0,
       "[" + huge + "]->[WAV]\n" + settings_report("22050", "16", "2"),
       "a command line longer than Windows' 32,767 characters"},
      {"a target suffix too long for any name fails to open",
       {"ZDK", huge, "22050", "16", "2", "4096"},
       255,
       "[ZDK]->[" + huge + "]\n" + settings_report("22050", "16", "2") + "A.ZDK => A." + huge + "\n" +
           shift_jis("エラー：") + "A." + huge,
       "a command line longer than Windows' 32,767 characters"},
      {"numbers far outside 32 bits wrap",
       {"ZDK", "WAV", "99999999999999999999", "-4294967297", "18446744073709551617", "4096"},
       0,
       "[ZDK]->[WAV]\n" + settings_report("1661992959", "-1", "1") + "A.ZDK => A.WAV\n"},
      {"all six arguments empty", {"", "", "", "", "", ""}, 255, "[]->[]\n" + settings_report("0", "0", "0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (skipped_on_windows(c.what, c.posix_only)) continue;
    ScratchFolder folder;
    write_file(folder / "A.ZDK", "data");
    const ToolRun run = run_tool(folder.path(), c.arguments);
    EXPECT_EQ(run.status, c.status);
    // Only the start is compared, so a row can leave the rest of an error message open.
    EXPECT_EQ(run.output.substr(0, c.output_start.size()), c.output_start);
    // Holds for the failing rows too: a refused run must not touch the source.
    EXPECT_EQ(read_file(folder / "A.ZDK"), "data");
  }
}

}  // namespace
