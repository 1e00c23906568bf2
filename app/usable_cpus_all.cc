#include "app/usable_cpus.h"

#include <thread>

// No affinity mask to ask here: every CPU the machine has.
unsigned usable_cpus() {
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 0 ? cpus : 1;
}
