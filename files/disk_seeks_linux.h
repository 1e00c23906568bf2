#ifndef WAVWRAP_FILES_DISK_SEEKS_LINUX_H_
#define WAVWRAP_FILES_DISK_SEEKS_LINUX_H_

#include <filesystem>

/// Whether block device major:minor, as sysfs at sysfs_root ("/sys" but in
/// tests) has it, stores on a turning disk. Behind a hypervisor, and for NVMe,
/// MMC and memory-backed devices, never, whatever the rotational flag says; a
/// partition, device-mapper or md device as the disks under it; any other as
/// its flag says. No such device (tmpfs, say): false.
[[nodiscard]] bool device_really_rotates(const std::filesystem::path& sysfs_root, unsigned major, unsigned minor);

#endif  // WAVWRAP_FILES_DISK_SEEKS_LINUX_H_
