#ifndef WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
#define WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_

#include <vector>

#include "app/conversion.h"
#include "files/file_system.h"

/// How many of plan's files to convert at once: the CPUs the process may run
/// on, at most 8. On a disk that may turn, 1 unless a few sources spread over
/// the plan show that reading them side by side seeks no more than one at a
/// time; where files ahead take hidden names (facts), on Unix 1 unless the
/// folder's file system has room for them with a margin
/// (conversions_at_once_facts.h).
[[nodiscard]] unsigned conversions_at_once(const std::vector<Conversion>& plan, const FolderFacts& facts);

#endif  // WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
