/*
 * Stats the current folder and passes its device number to device_really_rotates; a failed stat
 * gives false.
 */
#include "app/folder_disk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "app/disk_seeks_linux.h"

bool folder_disk_may_turn() {
  struct stat folder {};
  return ::stat(".", &folder) == 0 && device_really_rotates("/sys", major(folder.st_dev), minor(folder.st_dev));
}
