#include <gtest/gtest.h>
#include <sys/mount.h>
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
#include "tests/tool_run.h"

namespace {

std::string random_bytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Mostly a few KiB, a handful of several MiB, empty and odd lengths among them.
std::map<std::string, std::string> make_sources(const ScratchFolder& folder, int count) {
  std::mt19937 random(20261220);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same data every run
  std::map<std::string, std::string> sources;
  for (int i = 0; i < count; ++i) {
    std::size_t size = random() % 8192;
    if (i % 1000 == 0) size = 0;
    if (i % 2000 == 1) size = (3u << 20) + random() % (3u << 20);
    const std::string name = "take" + std::to_string(i) + (i % 2 ? ".zdk" : ".ZDK");
    sources[name] = random_bytes(random, size);
    write_file(folder / name, sources[name]);
  }
  return sources;
}

std::string destination_of(const std::string& source) { return source.substr(0, source.size() - 3) + "WAV"; }

TEST(Stress, TenThousandSourcesAllConvertExactly) {
  ScratchFolder folder;
  // Wine looks every new name up against the whole folder, ignoring case: a
  // tenth of the folder keeps its run within minutes.
  const auto sources = make_sources(folder, kToolRunsOnWindows ? 1000 : 10000);
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments(), {.timeout_seconds = 300});
  ASSERT_EQ(run.status, 0);
  for (const auto& [name, bytes] : sources) {
    ASSERT_EQ(read_file(folder / destination_of(name)),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
    ASSERT_EQ(read_file(folder / name), bytes) << name;
  }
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
    sources[name] = random_bytes(random, (8u << 20) + static_cast<std::size_t>(i));
    write_file(folder / name, sources[name]);
  }
  // On a terminal each report line comes out as it is printed: five lines of
  // opening, then the kill lands as the fourth conversion starts.
  const ToolRun killed = run_tool(folder.path(), wavwrap_arguments(), {.on_terminal = true, .kill_after_lines = 9});
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  std::size_t complete = 0;
  for (const auto& [name, bytes] : sources) {
    EXPECT_EQ(read_file(folder / name), bytes) << name;
    if (::access((folder / destination_of(name)).c_str(), F_OK) != 0) continue;
    EXPECT_EQ(read_file(folder / destination_of(name)),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
    ++complete;
  }
  std::vector<std::string> names = folder.names();
  std::erase_if(names, is_leftover_temporary);
  EXPECT_EQ(names.size(), sources.size() + complete);  // nothing half-written, nothing else hidden

  const ToolRun again = run_tool(folder.path(), wavwrap_arguments());
  ASSERT_EQ(again.status, 0);
  for (const auto& [name, bytes] : sources) {
    EXPECT_EQ(read_file(folder / name), bytes) << name;
    EXPECT_EQ(read_file(folder / destination_of(name)),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
  }
}

TEST(Stress, UnusualNamesPassThroughUnharmed) {
  SKIP_ON_WINDOWS("names with bytes that Windows forbids");
  const std::vector<std::string> stems = {"\x80\x81\xfe\xff", "with space",  " leading space", "-rf",
                                          "--help",           "line\nbreak", "tab\there",      "\x83\x5c",
                                          "*?[glob]",         "$HOME",       "'\"quoted"};
  ScratchFolder folder;
  for (const std::string& stem : stems) write_file(folder / (stem + ".ZDK"), stem);
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());
  ASSERT_EQ(run.status, 0) << run.output;
  for (const std::string& stem : stems) {
    SCOPED_TRACE(stem);
    const std::string source = stem + ".ZDK";
    const std::string destination = stem + ".WAV";
    EXPECT_EQ(read_file(folder / source), stem);
    EXPECT_EQ(read_file(folder / destination), expected_header(static_cast<std::uint32_t>(stem.size())) + stem);
    EXPECT_NE(run.output.find(report(source, destination)), std::string::npos);
  }
  EXPECT_EQ(folder.names().size(), 2 * stems.size());
}

TEST(Stress, ExtremeArgumentsGiveTheDescribedResults) {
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
    EXPECT_EQ(run.output.substr(0, c.output_start.size()), c.output_start);
    EXPECT_EQ(read_file(folder / "A.ZDK"), "data");
  }
}

}  // namespace

namespace {

// A file system that fills up during the copy: mounting one needs root.
TEST(Faults, DiskFullMidCopyIsReportedAndLeavesTheEarlierFile) {
  SKIP_ON_WINDOWS("mounting a file system");
  ScratchFolder folder;
  const std::string small = folder / "small";
  ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
  if (::mount("wavwrap-test", small.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
  const std::unique_ptr<const char, decltype(&::umount)> unmount(small.c_str(), &::umount);
  std::mt19937 random(3);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same data every run
  const std::string bytes = random_bytes(random, 700 << 10);
  write_file(small + "/A.ZDK", bytes);
  write_file(small + "/A.WAV", "earlier");
  for (const char* buffer_size : {"4096", "1048576"}) {
    SCOPED_TRACE(buffer_size);
    const ToolRun run = run_tool(small, wavwrap_arguments("ZDK", "WAV", buffer_size));
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.output.ends_with(report("A.ZDK", "A.WAV") + cannot_write("A.WAV"))) << run.output;
    EXPECT_EQ(read_file(small + "/A.WAV"), "earlier");
    EXPECT_EQ(read_file(small + "/A.ZDK"), bytes);
  }
}

}  // namespace
