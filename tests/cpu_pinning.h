#ifndef WAVWRAP_TESTS_CPU_PINNING_H_
#define WAVWRAP_TESTS_CPU_PINNING_H_

#include <sched.h>

/// How many CPUs the calling process may use.
inline unsigned cpus_this_test_may_use() {
  cpu_set_t allowed;
  return ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed)) : 1;
}

/// Keeps the calling process to the first count of the CPUs it may use; false
/// when the system refuses.
inline bool pin_to_cpus(unsigned count) {
  cpu_set_t allowed;
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<unsigned>(CPU_COUNT(&pinned)) < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &pinned);
  }
  return ::sched_setaffinity(0, sizeof pinned, &pinned) == 0;
}

#endif  // WAVWRAP_TESTS_CPU_PINNING_H_
