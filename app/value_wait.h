#ifndef WAVWRAP_APP_VALUE_WAIT_H_
#define WAVWRAP_APP_VALUE_WAIT_H_

#include <atomic>
#include <cstdint>

// std::atomic's wait and notify_all, for the ring's hand-overs: on Windows
// with the system's own calls, as MinGW's runtime can lose a wake-up there
// and leave the run waiting for good.

/// Returns once value may no longer hold seen (or at times sooner).
void wait_while(const std::atomic<std::uint32_t>& value, std::uint32_t seen);

/// Wakes everyone waiting on value.
void wake_all_waiting(std::atomic<std::uint32_t>& value);

#endif  // WAVWRAP_APP_VALUE_WAIT_H_
