#include "app/conversions_at_once.h"

#include <algorithm>
#include <thread>

#ifdef WAVWRAP_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif

#include "app/source_sampling.h"
#include "app/source_seeking.h"

namespace {

// The CPUs the process may run on where the system tells, else all it has.
unsigned usable_cpus() {
#ifdef WAVWRAP_HAVE_SCHED_GETAFFINITY
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

unsigned conversions_at_once(const std::vector<Conversion>& plan) {
  const unsigned cpus = usable_cpus();
  if (cpus <= 1) return 1;
  // Nothing here says whether the folder's disk turns, so it may: streams read
  // side by side would make its head seek between them.
  if (!sources_need_no_seeking(plan)) return 1;
  return std::min(cpus, kMostAtOnce);
}
