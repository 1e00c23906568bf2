#include "app/conversions_at_once.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/cpu_pinning.h"
#include "tests/folder_state.h"
#include "tests/loop_disk.h"
#include "tests/scratch_folder.h"

namespace {

// Pinned to cpus of the test's CPUs, in a child of its own.
unsigned at_once_pinned_to(unsigned cpus, const std::string& folder) {
  if (!pin_to_cpus(cpus) || ::chdir(folder.c_str()) != 0) std::exit(100);
  return conversions_at_once({});
}

// The affinity mask is the user's say (taskset), and never more than eight,
// in memory and on an exFAT card through FUSE, as a recorder's often is,
// which makes no unnamed file: there files ahead have hidden names.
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

}  // namespace
