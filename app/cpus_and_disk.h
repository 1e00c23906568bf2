#ifndef WAVWRAP_APP_CPUS_AND_DISK_H_
#define WAVWRAP_APP_CPUS_AND_DISK_H_

// The facts of the machine that decide how many files to convert at once,
// each platform's own.

/// The CPUs the process may run on: its affinity mask (taskset, start
/// /affinity) where the system has one, else every CPU; 1 where it cannot tell.
[[nodiscard]] unsigned cpus_the_process_may_use();

/// Whether the current folder's disk has a head that seeks between streams.
/// Linux asks sysfs, and takes no disk behind a hypervisor, no NVMe disk and
/// no SD card for one; Windows asks the volume for its seek penalty (no
/// answer, as from a network share: no); elsewhere nothing tells, so it may.
[[nodiscard]] bool folder_disk_may_turn();

#endif  // WAVWRAP_APP_CPUS_AND_DISK_H_
