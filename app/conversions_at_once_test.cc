#include "app/conversions_at_once.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cpu_pinning.h"
#include "tests/folder_state.h"
#include "tests/scratch_folder.h"

namespace {

// Pinned to cpus of the test's CPUs, in a child of its own.
unsigned at_once_pinned_to(unsigned cpus, const std::string& folder) {
  if (!pin_to_cpus(cpus) || ::chdir(folder.c_str()) != 0) std::exit(100);
  return conversions_at_once();
}

TEST(ConversionsAtOnce, FollowTheCpusThisProcessMayUseUpToEight) {
  const std::string folder = memory_folder();
  if (folder.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm: the disk may be a rotating one";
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

// The kernel's flag for the disk the system's temporary folder is on, if any.
bool temporary_folder_is_on_rotating_disk() {
  struct stat folder {};
  if (::stat(std::filesystem::temp_directory_path().c_str(), &folder) != 0) return false;
  for (const char* queue : {"queue/rotational", "../queue/rotational"}) {
    std::ifstream flag("/sys/dev/block/" + std::to_string(major(folder.st_dev)) + ":" +
                       std::to_string(minor(folder.st_dev)) + "/" + queue);
    if (flag) return flag.get() == '1';
  }
  return false;
}

TEST(ConversionsAtOnce, OneAtATimeOnARotatingDisk) {
  if (!temporary_folder_is_on_rotating_disk()) GTEST_SKIP() << "the temporary folder is on no rotating disk";
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_EXIT(std::exit(static_cast<int>(at_once_pinned_to(2, folder))), testing::ExitedWithCode(1), "");
}

}  // namespace
