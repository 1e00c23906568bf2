/*
 * Counts the CPUs in this process's affinity mask, and hands the current folder's device number to
 * the sysfs check in device_really_rotates; a failed stat gives false.
 */
#include "app/cpus_and_disk.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "app/disk_seeks_linux.h"

unsigned cpus_the_process_may_use() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&allowed));
}

bool folder_disk_may_turn() {
  struct stat folder {};
  return ::stat(".", &folder) == 0 && device_really_rotates("/sys", major(folder.st_dev), minor(folder.st_dev));
}
