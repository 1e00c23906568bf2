/*
 * Checks the sampling rule on real files, evicted from the page cache or read back into it. One
 * plan grows through the test, so each expectation builds on the state the last one left.
 */
#include "app/conversions_at_once_facts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifdef __linux__
#include <sys/uio.h>
#endif

#include "files/file_handle.h"
#include "tests/page_cache_eviction.h"
#include "tests/scratch_folder.h"

namespace {

// Asked apart from the code under test; where the system has no such call,
// the file is taken to stay in memory, and the test goes no further.
bool first_byte_in_memory(const std::string& path) {
#ifdef __linux__
  const FileHandle file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  char byte = 0;
  iovec vector{&byte, 1};
  return ::preadv2(static_cast<int>(file.get()), &vector, 1, 0, RWF_NOWAIT) == 1;
#else
  (void)path;
  return true;
#endif
}

TEST(SourcesNeedNoSeeking, WhereEachIsSmallOrInMemory) {
  const ScratchFolder folder;
  std::vector<Conversion> plan;
  for (int i = 0; i < 20; ++i) {
    const std::string source = folder / ("small" + std::to_string(i));
    write_file(source, patterned_bytes(4096));
    evict_from_page_cache(source);
    plan.push_back({source, source + ".WAV", false});
  }
  EXPECT_TRUE(sources_need_no_seeking(plan)) << "small sources, even on the disk";

  const std::string large = folder / "large";
  // 1 MiB is past the 128 KiB that passes by size alone, so memory decides.
  write_file(large, patterned_bytes(1 << 20));
  evict_from_page_cache(large);
  if (first_byte_in_memory(large)) GTEST_SKIP() << "the temporary folder keeps its files in memory, or nothing tells";
  // Put first because entry 0 is always sampled: of 21 entries the eight looked at are 0, 2, 5, 7,
  // 10, 13, 15 and 18, and a large source at 1 would go unseen.
  plan.insert(plan.begin(), {large, large + ".WAV", false});
  EXPECT_FALSE(sources_need_no_seeking(plan)) << "a large source on the disk";

  (void)read_file(large);
  EXPECT_TRUE(sources_need_no_seeking(plan)) << "the same, read into memory";
}

}  // namespace
