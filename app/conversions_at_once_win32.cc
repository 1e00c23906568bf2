/*
 * Counts the bits set in the process's affinity mask; a failed call or an empty mask still gives
 * 1.
 */
#include "app/conversions_at_once_facts.h"

#include <windows.h>

#include <bit>
#include <cstdint>

unsigned usable_cpus() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  const auto cpus = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  return cpus > 0 ? cpus : 1;
}
