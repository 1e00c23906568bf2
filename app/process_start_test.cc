/*
 * Closes standard input and standard error in a child process, calls prepare_process there, and
 * lets the child exit with 0 only if both descriptors then lead to the null device.
 */
#include "app/process_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool is_null_device(int fd) {
  // Equal st_rdev means the same device whatever path opened it; the S_ISCHR test comes first
  // because the number has meaning only for device nodes.
  struct stat status {};
  struct stat null_device {};
  return ::fstat(fd, &status) == 0 && ::stat("/dev/null", &null_device) == 0 && S_ISCHR(status.st_mode) &&
         status.st_rdev == null_device.st_rdev;
}

// In a child of its own: the test process keeps its descriptors.
TEST(ProcessStart, ClosedStandardDescriptorsAreTakenByTheNullDevice) {
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        ::close(STDERR_FILENO);
        (void)prepare_process();
        std::exit(is_null_device(STDIN_FILENO) && is_null_device(STDERR_FILENO) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
