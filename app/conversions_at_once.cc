#include "app/conversions_at_once.h"

#include <algorithm>

#include "app/cpus_and_disk.h"
#include "app/source_seeking.h"

namespace {

// Past this, more threads add contention on the folder and nothing else.
constexpr unsigned kMostAtOnce = 8;

}  // namespace

unsigned conversions_at_once(const std::vector<Conversion>& plan) {
  const unsigned cpus = cpus_the_process_may_use();
  if (cpus <= 1) return 1;
  // Streams read side by side from a turning disk make its head seek between them.
  if (folder_disk_may_turn() && !sources_need_no_seeking(plan)) return 1;
  return std::min(cpus, kMostAtOnce);
}
