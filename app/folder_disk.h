#ifndef WAVWRAP_APP_FOLDER_DISK_H_
#define WAVWRAP_APP_FOLDER_DISK_H_

/// Whether the current folder's disk may have a head that seeks between
/// streams. Linux asks sysfs, and takes no disk behind a hypervisor, no NVMe
/// disk and no SD card for one; Windows asks the volume for its seek penalty
/// (no answer, as from a network share: no); elsewhere nothing tells: yes.
[[nodiscard]] bool folder_disk_may_turn();

#endif  // WAVWRAP_APP_FOLDER_DISK_H_
