#include "app/conversions_at_once.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

TEST(ConversionsAtOnce, FollowTheCpusThisProcessMayUseUpToEight) {
  const std::string folder = memory_folder();
  if (folder.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm: the disk may be one that turns";
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const auto available = static_cast<unsigned>(CPU_COUNT(&allowed));
  for (const unsigned cpus : {1u, 2u, 3u, 8u, 9u, 64u}) {
    if (cpus > available) continue;
    SCOPED_TRACE(cpus);
    EXPECT_EXIT(std::exit(static_cast<int>(at_once_pinned_to(cpus, folder))),
                testing::ExitedWithCode(static_cast<int>(std::min(cpus, 8u))), "");
  }
}

// An exFAT card through FUSE, as a recorder's often is, makes no unnamed
// file; files ahead of their turns are written under hidden names there.
TEST(ConversionsAtOnce, SeveralEvenWhereNoFileCanBeMadeWithoutAName) {
  const ScratchFolder folder;
  const LoopDisk card(folder.path(), LoopDisk::Kind::kExfatThroughFuse);
  if (!card.why_not().empty()) GTEST_SKIP() << card.why_not();
  EXPECT_EXIT(std::exit(static_cast<int>(at_once_pinned_to(2, card.path()))), testing::ExitedWithCode(2), "");
}

}  // namespace
