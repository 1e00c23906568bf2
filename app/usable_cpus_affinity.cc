/*
 * Counts the CPUs set in the scheduler's affinity mask, or answers 1.
 */
#include "app/usable_cpus.h"

#include <sched.h>

unsigned usable_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Pid 0 asks about the calling thread.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const auto cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
  return cpus > 0 ? cpus : 1;
}
