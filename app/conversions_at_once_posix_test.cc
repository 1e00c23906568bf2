#include "app/conversions_at_once.h"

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

// A made-up file system around a hundred real sources in 4 KiB blocks, each
// of a size that its header takes past 3 blocks: 4 blocks, and 3 spare. Of
// the files that can be ahead at once, 64, the room must hold as many again.
TEST(RoomForFilesAhead, NeedsWholeBlocksSpareBlocksAndTheFilesAheadOnceMore) {
  constexpr std::uint64_t kBlock = 4096;
  constexpr std::uint64_t kFiles = 100;
  const ScratchFolder folder;
  std::vector<Conversion> plan;
  for (std::uint64_t i = 0; i < kFiles; ++i) {
    const std::string source = folder / ("take" + std::to_string(i));
    write_file(source, patterned_bytes(3 * kBlock - 40));
    plan.push_back({source, source + ".WAV", false});
  }
  constexpr std::uint64_t kNeed = (kFiles * (4 + 3) + std::uint64_t{4} * 64) * kBlock;
  constexpr std::uint64_t kMuchInUse = std::uint64_t{1} << 40;  // so that every source is looked at
  const struct {
    const char* what;
    FolderRoom room;
    bool room_enough;
  } cases[] = {
      {"room for all it needs", {kNeed, kMuchInUse, kBlock}, true},
      {"a byte less", {kNeed - 1, kMuchInUse, kBlock}, false},
      {"room for the files and their spare blocks alone", {kFiles * 7 * kBlock, kMuchInUse, kBlock}, false},
      // The sources are taken to be its files: with nothing in use, none is
      // looked at, and little more than as many empty ones take will do.
      {"a file system said to hold nothing", {kFiles * 2 * (80 + kBlock) + kFiles * 3 * kBlock, 0, kBlock}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(room_for_files_ahead(plan, c.room), c.room_enough);
  }
}

}  // namespace
