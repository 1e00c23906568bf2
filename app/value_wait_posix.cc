/*
 * Forwards to std::atomic, whose wait itself rechecks the value after a spurious wake-up.
 */
#include "app/value_wait.h"

void wait_while(const std::atomic<std::uint32_t>& value, std::uint32_t seen) { value.wait(seen); }

void wake_all_waiting(std::atomic<std::uint32_t>& value) { value.notify_all(); }
