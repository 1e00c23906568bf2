#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/expected_output.h"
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

}  // namespace
