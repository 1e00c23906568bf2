/*
 * Caps the CPUs in the process's affinity mask at kMostAtOnce, then drops to one where the
 * folder's device rotates and the plan's sources would need seeking.
 */
#include "app/conversions_at_once.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "app/disk_seeks_linux.h"
#include "app/source_sampling.h"
#include "app/source_seeking.h"

unsigned conversions_at_once(const std::vector<Conversion>& plan) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const auto cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
  if (cpus <= 1) return 1;
  const unsigned at_once = std::min(cpus, kMostAtOnce);
  struct stat folder {};
  // A folder that cannot be looked at counts as one whose disk does not turn.
  if (::stat(".", &folder) != 0) return at_once;
  // Streams read side by side from a turning disk make its head seek between them.
  if (device_really_rotates("/sys", major(folder.st_dev), minor(folder.st_dev)) && !sources_need_no_seeking(plan)) {
    return 1;
  }
  return at_once;
}
