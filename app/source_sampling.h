#ifndef WAVWRAP_APP_SOURCE_SAMPLING_H_
#define WAVWRAP_APP_SOURCE_SAMPLING_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "app/conversion.h"

// What every platform's look at the sources shares.

/// A usual read-ahead: a source no larger comes in one request, which a
/// disk's queue puts in order with the others' wherever it lies, so reading
/// such sources side by side seeks no more than one at a time.
inline constexpr std::uint64_t kReadAheadSize = 128 << 10;

/// Whether holds is true of each of a few sources spread over plan, which
/// stand for the rest: looked at once for the run, never per entry.
[[nodiscard]] bool holds_for_sampled_sources(const std::vector<Conversion>& plan,
                                             const std::function<bool(const char* source_name)>& holds);

#endif  // WAVWRAP_APP_SOURCE_SAMPLING_H_
