#include "app/conversions_at_once.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/conversions_at_once_facts.h"
#include "files/file_system.h"

namespace {

// Past this, more threads add contention on the folder and nothing else.
constexpr unsigned kMostAtOnce = 8;
// A usual read-ahead: a source no larger comes in one request, which a disk's
// queue puts in order with the others' wherever it lies.
constexpr std::uint64_t kReadAheadSize = 128 << 10;
constexpr std::size_t kSampledSources = 8;

}  // namespace

bool sources_need_no_seeking(const std::vector<Conversion>& plan) {
  const std::size_t sampled = std::min(plan.size(), kSampledSources);
  for (std::size_t i = 0; i < sampled; ++i) {
    if (!source_small_or_in_memory(plan[i * plan.size() / sampled].source_name.c_str(), kReadAheadSize)) return false;
  }
  return true;
}

unsigned conversions_at_once(const std::vector<Conversion>& plan) {
  const unsigned cpus = usable_cpus();
  if (cpus <= 1) return 1;
  // Streams read side by side from a turning disk make its head seek between them.
  if (folder_disk_may_turn() && !sources_need_no_seeking(plan)) return 1;
  return std::min(cpus, kMostAtOnce);
}
