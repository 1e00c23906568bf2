#include "app/conversions_at_once.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {

// Past this, more threads add contention on the folder and nothing else.
constexpr unsigned kMostAtOnce = 8;

struct FileCloser {
  void operator()(std::FILE* file) const { (void)std::fclose(file); }
};

// The kernel's own word, for the disk or for the disk a partition is on; a
// folder on no block device (tmpfs, say) is not on a rotating disk.
bool folder_is_on_rotating_disk() {
  struct stat folder {};
  if (::stat(".", &folder) != 0) return false;
  for (const char* queue : {"queue/rotational", "../queue/rotational"}) {
    std::array<char, 96> path;
    (void)std::snprintf(path.data(), path.size(), "/sys/dev/block/%u:%u/%s", major(folder.st_dev), minor(folder.st_dev),
                        queue);
    const std::unique_ptr<std::FILE, FileCloser> flag{std::fopen(path.data(), "r")};
    if (flag) return std::fgetc(flag.get()) == '1';
  }
  return false;
}

}  // namespace

unsigned conversions_at_once() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const auto cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
  if (cpus <= 1 || folder_is_on_rotating_disk()) return 1;
  return std::min(cpus, kMostAtOnce);
}
