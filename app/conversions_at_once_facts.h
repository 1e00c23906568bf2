#ifndef WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_
#define WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_

#include <cstdint>
#include <vector>

#include "app/conversion.h"
#include "files/file_system.h"

// What the rule in conversions_at_once.cc asks of the system beside what
// files/ knows of the folder's disk: each platform's conversions_at_once_*.cc
// answers the first; the last two are the rule's own, here for their tests.

/// The CPUs the process may run on, at least 1: its affinity mask (taskset,
/// start /affinity) from sched_getaffinity or GetProcessAffinityMask; on a
/// Unix without sched_getaffinity, every CPU the machine has.
[[nodiscard]] unsigned usable_cpus();

/// Whether room has space for plan's files made several at once, under
/// hidden names ahead of their turns, with the margin they may take beyond
/// the same files made one at a time. Each source's size is looked at only
/// where what the file system holds in all leaves too little room.
[[nodiscard]] bool room_for_files_ahead(const std::vector<Conversion>& plan, const FolderRoom& room);

/// Whether each of a few sources spread over plan, which stand for the rest,
/// is small or in memory: looked at once for the run, never per entry.
[[nodiscard]] bool sources_need_no_seeking(const std::vector<Conversion>& plan);

#endif  // WAVWRAP_APP_CONVERSIONS_AT_ONCE_FACTS_H_
