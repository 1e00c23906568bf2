#ifndef WAVWRAP_APP_DISK_SEEKS_LINUX_H_
#define WAVWRAP_APP_DISK_SEEKS_LINUX_H_

#include <filesystem>
#include <vector>

#include "app/conversion.h"

/// Whether the block device that sysfs (at sysfs_root: "/sys", but for tests)
/// numbers major:minor stores on a disk whose head must seek. The rotational
/// flag alone is no such fact: a virtual disk reports it whatever the host
/// stores on. So a disk behind virtio, Xen or Hyper-V's bus, or that a
/// hypervisor emulates (its vendor or model says so), does not turn, nor does
/// an NVMe, MMC or memory-backed one; a partition is its disk; a
/// device-mapper or md device turns where any device under it does; any
/// other has its flag's word. No such device (tmpfs, say): false.
[[nodiscard]] bool device_really_rotates(const std::filesystem::path& sysfs_root, unsigned major, unsigned minor);

/// Whether plan's sources, as a few spread over it show, can be read side by
/// side with no seeking between them: each small enough to be read in one
/// request, which the disk's queue puts in order with the others' wherever it
/// lies, or in memory already.
[[nodiscard]] bool sources_need_no_seeking(const std::vector<Conversion>& plan);

#endif  // WAVWRAP_APP_DISK_SEEKS_LINUX_H_
