#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/expected_header.h"
#include "tests/expected_output.h"
#include "tests/folder_state.h"
#include "tests/scratch_folder.h"
#include "tests/small_tmpfs.h"
#include "tests/source_folder.h"
#include "tests/tool_run.h"

namespace {

// A file system that fills up during the copy: mounting one needs root.
TEST(Faults, DiskFullMidCopyIsReportedAndLeavesTheEarlierFile) {
  SKIP_ON_WINDOWS("mounting a file system");
  const ScratchFolder folder;
  const SmallTmpfs disk(folder / "small", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  const std::string& small = disk.path();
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

// With a descriptor for one file but not two, the source still opens, looked
// at by name, and the failure names the destination, which lacks one.
TEST(Faults, OneDescriptorShortNamesTheFileThatLacksIt) {
  SKIP_ON_WINDOWS("resource limits");
#ifdef WAVWRAP_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
#endif
  const ScratchFolder folder;
  write_file(folder / "f1.zdk", std::string(9999, 'x'));
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments(), {.descriptor_limit = 4, .cpus = 1});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.output.ends_with(report("f1.zdk", "f1.WAV") + cannot_open("f1.WAV"))) << run.output;
}

// Where the listing says an entry is a regular file, that stands for the look
// before it is opened: a FIFO swapped in since opens without waiting for a
// writer and is refused, one at a time and ahead alike, and the file moved
// aside is untouched.
TEST(Faults, AFifoSwappedInAfterTheListingIsRefusedWithoutWaiting) {
  SKIP_WITHOUT_FAULT_INJECTION();
  for (const unsigned cpus : {1u, 0u}) {
    SCOPED_TRACE(testing::Message() << (cpus == 0 ? "all" : "one") << " CPU");
    const ScratchFolder folder;
    make_sources(folder.path(), {.count = 40, .seed = 7});
    write_file(folder / "swapped.zdk", "the recording");
    const ToolRun run =
        run_tool(folder.path(), wavwrap_arguments(),
                 {.cpus = cpus, .environment = {preloading_faults(), "WAVWRAP_FIFO_AT_OPEN=swapped.zdk"}});
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.output.ends_with(report("swapped.zdk", "swapped.WAV") + cannot_open("swapped.zdk"))) << run.output;
    EXPECT_EQ(read_file(folder / "swapped.zdk.aside"), "the recording");
    EXPECT_EQ(std::ranges::count(folder.names(), "swapped.WAV"), 0);
  }
}

// A file that replaces another is on the disk before its rename, so that a
// power cut cannot leave the name with neither: a flush that fails fails the
// write, and the old file stays. A new name has no old file to lose and is
// not flushed, so the same fault never fires. One at a time and ahead alike.
TEST(Faults, AFailedFlushBeforeAReplaceKeepsTheOldFile) {
  SKIP_WITHOUT_FAULT_INJECTION();
  constexpr std::size_t kFaultySize = 23456;  // with its header, of a size no other file here has
  const std::string faulty(kFaultySize, 'f');
  const std::string old_file = "what faulty.WAV held before the run";
  const struct {
    const char* what;
    bool replaces;
    unsigned cpus;
  } cases[] = {
      {"replacing, all CPUs", true, 0},
      {"replacing, one CPU", true, 1},
      {"a new name, all CPUs", false, 0},
      {"a new name, one CPU", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchFolder folder;
    make_sources(folder.path(), {.count = 40, .seed = 5});
    write_file(folder / "faulty.zdk", faulty);
    if (c.replaces) write_file(folder / "faulty.WAV", old_file);
    const ToolRun run = run_tool(
        folder.path(), wavwrap_arguments(),
        {.cpus = c.cpus,
         .environment = {preloading_faults(), "WAVWRAP_FAIL_FLUSH_OF_SIZE=" + std::to_string(44 + kFaultySize)}});
    if (c.replaces) {
      EXPECT_EQ(run.status, 255);
      EXPECT_TRUE(run.output.ends_with(cannot_write("faulty.WAV"))) << run.output;
      EXPECT_EQ(read_file(folder / "faulty.WAV"), old_file);
    } else {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(read_file(folder / "faulty.WAV"), expected_header(kFaultySize) + faulty);
    }
  }
}

}  // namespace

namespace {

// As with cp and ls, a small stack is room enough: the main thread's and every
// worker's, which take the limit as their size. On a terminal the character
// set's converter is loaded too, which takes more.
TEST(Faults, ASmallStackIsRoomEnough) {
  SKIP_ON_WINDOWS("resource limits");
#ifdef WAVWRAP_SANITIZED
  GTEST_SKIP() << "a sanitizer's own frames need more stack than the tool's";
#endif
  const std::string parent = memory_folder();
  const struct {
    rlim_t stack;
    bool on_terminal;
  } cases[] = {{32u << 10, false}, {64u << 10, false}, {64u << 10, true}};
  for (const auto& c : cases) {
    for (const unsigned cpus : {1u, 0u}) {
      SCOPED_TRACE(testing::Message() << (c.stack >> 10) << " KiB of stack"
                                      << (c.on_terminal ? " on a terminal, " : ", ")
                                      << (cpus == 1 ? "one CPU" : "all CPUs"));
      const ScratchFolder folder = parent.empty() ? ScratchFolder() : ScratchFolder(parent);
      const auto sources =
          make_sources(folder.path(), {.count = 60, .seed = 5, .large_every = 10, .large_size = 300u << 10});
      const ToolRun run =
          run_tool(folder.path(), wavwrap_arguments(),
                   {.stack_limit = c.stack, .locale = "C.UTF-8", .on_terminal = c.on_terminal, .cpus = cpus});
      EXPECT_EQ(run.status, 0);
      for (const auto& [name, bytes] : sources) {
        ASSERT_EQ(read_file(folder / destination_of(name)),
                  expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
            << name;
      }
    }
  }
}

// Messages that cannot be written make a failed run, as with the standard
// tools; the files it committed stay whole.
TEST(Faults, OutputToAFullDeviceEndsInFailure) {
  SKIP_ON_WINDOWS("/dev/full");
  const ScratchFolder folder;
  const auto sources = make_sources(folder.path(), {.count = 20, .seed = 9});
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments(), {.output_file = "/dev/full"});
  EXPECT_EQ(run.status, 255);
  for (const auto& [name, bytes] : sources) {
    ASSERT_EQ(read_file(folder / destination_of(name)),
              expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
        << name;
  }
}

}  // namespace
