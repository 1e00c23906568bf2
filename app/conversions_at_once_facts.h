#ifndef WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_
#define WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_

#include <cstdint>
#include <vector>

#include "app/conversion.h"

// What the rule in conversions_at_once.cc asks of the system beside what
// files/ knows of the folder's disk: each platform's conversions_at_once_*.cc
// answers the first; the last is the rule's own, here for its test.

/// The CPUs the process may run on, at least 1: its affinity mask (taskset,
/// start /affinity) from sched_getaffinity or GetProcessAffinityMask; on a
/// Unix without sched_getaffinity, every CPU the machine has.
[[nodiscard]] unsigned usable_cpus();

/// Whether each of a few sources spread over plan, which stand for the rest,
/// is small or in memory: looked at once for the run, never per entry.
[[nodiscard]] bool sources_need_no_seeking(const std::vector<Conversion>& plan);

#endif  // WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_
