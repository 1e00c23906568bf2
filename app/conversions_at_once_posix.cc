#include "app/conversions_at_once_facts.h"

#include <sched.h>

#include <thread>

// Every Unix build: the Linux one (WAVWRAP_LINUX_EXTRAS), and the others
// where CMake found sched_getaffinity (WAVWRAP_HAVE_SCHED_GETAFFINITY).

#if WAVWRAP_LINUX_EXTRAS || WAVWRAP_HAVE_SCHED_GETAFFINITY
unsigned usable_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const auto cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
  return cpus > 0 ? cpus : 1;
}
#else
// No affinity mask to ask here: every CPU the machine has.
unsigned usable_cpus() {
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 0 ? cpus : 1;
}
#endif
