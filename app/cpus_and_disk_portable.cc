/*
 * Counts the affinity mask where the build has sched_getaffinity, else the machine's CPUs, and
 * takes the folder's disk as one that may turn.
 */
#include "app/cpus_and_disk.h"

#include <thread>

#ifdef WAVWRAP_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif

unsigned cpus_the_process_may_use() {
#ifdef WAVWRAP_HAVE_SCHED_GETAFFINITY
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  // Reached too where the mask could not be read; 0 here means unknown, and becomes 1.
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 0 ? cpus : 1;
}

// Nothing here says what the folder's disk is.
bool folder_disk_may_turn() { return true; }
