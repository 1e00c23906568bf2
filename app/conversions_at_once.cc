#include "app/conversions_at_once.h"

#include <algorithm>

#include "app/folder_disk.h"
#include "app/source_seeking.h"
#include "app/usable_cpus.h"

namespace {

// Past this, more threads add contention on the folder and nothing else.
constexpr unsigned kMostAtOnce = 8;

}  // namespace

unsigned conversions_at_once(const std::vector<Conversion>& plan) {
  const unsigned cpus = usable_cpus();
  if (cpus <= 1) return 1;
  // Streams read side by side from a turning disk make its head seek between them.
  if (folder_disk_may_turn() && !sources_need_no_seeking(plan)) return 1;
  return std::min(cpus, kMostAtOnce);
}
