#include "app/conversions_at_once.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "files/file_handle.h"
#include "tests/cpu_pinning.h"
#include "tests/folder_state.h"
#include "tests/loop_disk.h"
#include "tests/page_cache_eviction.h"
#include "tests/scratch_folder.h"

namespace {

// Pinned to cpus of the test's CPUs, in a child of its own.
unsigned at_once_pinned_to(unsigned cpus, const std::string& folder, const std::vector<Conversion>& plan = {}) {
  if (!pin_to_cpus(cpus) || ::chdir(folder.c_str()) != 0) std::exit(100);
  const FolderFacts facts;
  return conversions_at_once(plan, facts);
}

// The affinity mask is the user's say (taskset), and never more than eight,
// in memory and on an exFAT card through FUSE, as a recorder's often is.
TEST(ConversionsAtOnce, FollowTheCpusThisProcessMayUseUpToEight) {
  const ScratchFolder folder;
  const LoopDisk card(folder.path(), LoopDisk::Kind::kExfatThroughFuse);
  const struct {
    const char* what;
    std::string folder;  // empty where there is none to be had, for why_not
    std::string why_not;
  } folders[] = {
      {"in memory", memory_folder(), "no tmpfs at /dev/shm"},
      {"on an exFAT card", card.why_not().empty() ? card.path() : "", card.why_not()},
  };
  const unsigned available = cpus_this_test_may_use();
  for (const auto& f : folders) {
    SCOPED_TRACE(f.what);
    if (f.folder.empty()) {
      std::cout << "untested " << f.what << ": " << f.why_not << "\n";
      continue;
    }
    for (const unsigned cpus : {1u, 2u, 3u, 8u, 9u, 64u}) {
      if (cpus > available) continue;
      SCOPED_TRACE(cpus);
      EXPECT_EXIT(std::exit(static_cast<int>(at_once_pinned_to(cpus, f.folder))),
                  testing::ExitedWithCode(static_cast<int>(std::min(cpus, 8u))), "");
    }
  }
}

std::vector<Conversion> written_plan(const std::string& folder, const std::string& stem, int count, std::size_t size) {
  std::vector<Conversion> plan;
  for (int i = 0; i < count; ++i) {
    std::string source = folder;
    source.append("/").append(stem).append(std::to_string(i)).append(".ZDK");
    write_file(source, patterned_bytes(size));
    plan.push_back({source, source + ".WAV", false});
  }
  return plan;
}

void evict(const std::vector<Conversion>& plan) {
  for (const Conversion& conversion : plan) evict_from_page_cache(conversion.source_name);
}

// On a disk that turns, large sources not in memory go one at a time; small
// ones, or large ones read already, go several at once. The portable build,
// which cannot tell a disk, takes every one for a disk that may turn.
TEST(ConversionsAtOnce, OnADiskThatTurnsOnlySourcesThatNeedNoSeekingGoSeveralAtOnce) {
  if (cpus_this_test_may_use() < 2) GTEST_SKIP() << "one CPU: one at a time anyway";
  const ScratchFolder folder;
  // Room for the large files twice over, which files ahead under hidden names need.
  const LoopDisk disk(folder.path(), LoopDisk::Kind::kTurningExt4, "64M");
  if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
  const std::vector<Conversion> small = written_plan(disk.path(), "small", 20, 4096);
  const std::vector<Conversion> large = written_plan(disk.path(), "large", 8, 1 << 20);
  evict(small);
  evict(large);
  EXPECT_EXIT(std::exit(static_cast<int>(at_once_pinned_to(2, disk.path(), small))), testing::ExitedWithCode(2), "")
      << "small sources, from the disk";
  EXPECT_EXIT(std::exit(static_cast<int>(at_once_pinned_to(2, disk.path(), large))), testing::ExitedWithCode(1), "")
      << "large sources, from the disk";
  for (const Conversion& conversion : large) (void)read_file(conversion.source_name);
  EXPECT_EXIT(std::exit(static_cast<int>(at_once_pinned_to(2, disk.path(), large))), testing::ExitedWithCode(2), "")
      << "the same, read into memory";
}

}  // namespace
