#ifndef WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
#define WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_

#include <vector>

#include "app/conversion.h"

/// How many of plan's files to convert at once: the CPUs the process may run
/// on, at most 8. On a disk that turns, 1 unless a few sources spread over the
/// plan show that reading them side by side seeks no more than one at a time:
/// each no larger than a read-ahead, or in memory already (on Windows, which
/// has no cache to ask, no larger alone). Linux asks sysfs whether the disk
/// turns (never behind a hypervisor), Windows the volume's seek penalty; where
/// nothing tells (the portable build), it may.
[[nodiscard]] unsigned conversions_at_once(const std::vector<Conversion>& plan);

#endif  // WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
