#ifndef WAVWRAP_APP_USABLE_CPUS_H_
#define WAVWRAP_APP_USABLE_CPUS_H_

/// The CPUs the process may run on: its affinity mask (taskset, start
/// /affinity) where the system has one, else every CPU it has; at least 1.
[[nodiscard]] unsigned usable_cpus();

#endif  // WAVWRAP_APP_USABLE_CPUS_H_
