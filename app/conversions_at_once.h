#ifndef WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
#define WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_

#include <cstddef>
#include <vector>

#include "app/conversion.h"
#include "files/file_system.h"

/// How many of plan's files to convert at once: the CPUs the process may run
/// on, at most 8; 1 on a disk that may turn, unless a few sources spread over
/// the plan need no seeking, and on Unix 1 where files ahead take hidden
/// names, unless the folder's file system has room for them.
[[nodiscard]] unsigned conversions_at_once(const std::vector<Conversion>& plan, const FolderFacts& facts);

/// How far ahead of the commits each worker may go: far where files ahead
/// have no name, so that the others go on while one holding the next in line
/// has lost its CPU to other work; not so far where they take hidden names,
/// which the folder must have room for beside its files.
[[nodiscard]] std::size_t entries_ahead_per_worker(const FolderFacts& facts);

// The rule's parts, here for their tests.

/// Whether room has space for plan's files made ahead under hidden names,
/// with the margin they may take beyond the same files made one at a time;
/// the sources' sizes looked at only where the file system's use leaves too little.
[[nodiscard]] bool room_for_files_ahead(const std::vector<Conversion>& plan, const FolderRoom& room);

/// Whether each of a few sources spread over plan is small or in memory.
[[nodiscard]] bool sources_need_no_seeking(const std::vector<Conversion>& plan);

#endif  // WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
