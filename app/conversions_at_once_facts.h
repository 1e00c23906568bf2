#ifndef WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_
#define WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_

#include <cstdint>
#include <vector>

#include "app/conversion.h"

// What the rule in conversions_at_once.cc asks of the system: each platform's
// conversions_at_once_*.cc answers the first three; the last is the rule's
// own, here for its test.

/// The CPUs the process may run on, at least 1: its affinity mask (taskset,
/// start /affinity) from sched_getaffinity or GetProcessAffinityMask; on a
/// Unix without sched_getaffinity, every CPU the machine has.
[[nodiscard]] unsigned usable_cpus();

/// Whether the current folder's disk may have a head that seeks between
/// streams. Linux asks sysfs (disk_seeks_linux.h); Windows asks the volume for
/// its seek penalty with IOCTL_STORAGE_QUERY_PROPERTY (no answer, as from a
/// network share: no); other Unix cannot tell: yes.
[[nodiscard]] bool folder_disk_may_turn();

/// Whether source_name reads with no seeking, side by side with others: at
/// most small_size bytes, which come in one request, or with its start, middle
/// and end in memory already. Linux asks with preadv2 RWF_NOWAIT, other Unix
/// with mincore where they have it; Windows, and Unix without mincore, by size
/// alone. One that cannot be looked at: yes, it fails at its turn reading nothing.
[[nodiscard]] bool source_small_or_in_memory(const char* source_name, std::uint64_t small_size);

/// Whether each of a few sources spread over plan, which stand for the rest,
/// is small or in memory: looked at once for the run, never per entry.
[[nodiscard]] bool sources_need_no_seeking(const std::vector<Conversion>& plan);

#endif  // WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_
