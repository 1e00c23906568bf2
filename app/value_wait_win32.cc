#include "app/value_wait.h"

#include <windows.h>

#include <synchapi.h>

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void wait_while(const std::atomic<std::uint32_t>& value, std::uint32_t seen) {
  // The system compares the bytes themselves, as a lock-free atomic holds them.
  ::WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&value), &seen, sizeof seen, INFINITE);
}

void wake_all_waiting(std::atomic<std::uint32_t>& value) { ::WakeByAddressAll(&value); }
