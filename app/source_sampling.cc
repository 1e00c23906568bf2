/*
 * Tests a condition on at most eight sources spaced evenly over the plan, stopping at the first
 * that fails it.
 */
#include "app/source_sampling.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t kSampledSources = 8;

}  // namespace

bool holds_for_sampled_sources(const std::vector<Conversion>& plan,
                               const std::function<bool(const char* source_name)>& holds) {
  const std::size_t sampled = std::min(plan.size(), kSampledSources);
  for (std::size_t i = 0; i < sampled; ++i) {
    // Of 20 sources, those at 0, 2, 5, 7, 10, 12, 15 and 17 are asked. An empty plan never gets
    // here, so nothing is divided by zero, and the answer is true.
    if (!holds(plan[i * plan.size() / sampled].source_name.c_str())) return false;
  }
  return true;
}
