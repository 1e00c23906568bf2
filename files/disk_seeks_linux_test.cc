/*
 * Lays out a small imitation of sysfs in a scratch folder and checks what device_really_rotates
 * answers for devices in it. The whole tree is built once, from a list of devices, before the
 * first question; the cases then only read it, so they may stand in any order. Every device is
 * reached as the real lookup does it, by a major:minor link under dev/block that leads to its
 * folder under devices.
 */
#include "files/file_system_unix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// One block device in a sysfs tree of the test's: its folder under devices/,
// its flag, what its maker calls it, and the devices it is made of.
struct Device {
  std::string number{};  // major:minor
  std::string path{};    // under devices/
  // "1" unless a device says otherwise, so that an expected false must come from the bus, the
  // name, the maker or the devices below, not from the flag. A partition gets no flag file at all.
  const char* rotational = "1";
  std::string vendor{};
  // Written only when vendor is set too; a model alone would be dropped.
  std::string model{};
  bool partition = false;
  std::vector<std::string> lower{};  // numbers of the devices under a device-mapper or md one
};

void make_tree(const fs::path& root, const std::vector<Device>& devices) {
  fs::create_directories(root / "dev/block");
  for (const Device& device : devices) {
    const fs::path folder = root / "devices" / device.path;
    fs::create_directories(folder);
    // With no queue folder of its own, a partition can be found turning only through its parent
    // folder, the disk.
    if (device.partition) {
      write_file(folder / "partition", "1\n");
    } else {
      fs::create_directories(folder / "queue");
      write_file(folder / "queue/rotational", std::string(device.rotational) + "\n");
    }
    if (!device.vendor.empty()) {
      fs::create_directories(folder / "device");
      // The blanks after the vendor do no harm: makers are compared by how the value starts.
      write_file(folder / "device/vendor", device.vendor + "  \n");
      write_file(folder / "device/model", device.model + "\n");
    }
    // The target is kept as given, so root must be absolute; a relative one would be looked up
    // from dev/block.
    fs::create_symlink(folder, root / "dev/block" / device.number);
  }
  // A second pass, since canonical throws on a link not yet there: 253:2 lies over 253:3 and
  // 253:4, which come later in the list.
  for (const Device& device : devices) {
    if (device.lower.empty()) continue;
    const fs::path slaves = root / "devices" / device.path / "slaves";
    fs::create_directories(slaves);
    for (const std::string& number : device.lower) {
      // Resolved to the real folder, so that 8:1 becomes slaves/sda1. Two lower devices with the
      // same last path component would clash here.
      const fs::path lower = fs::canonical(root / "dev/block" / number);
      fs::create_symlink(lower, slaves / lower.filename());
    }
  }
}

// A partition's path is this plus "/sda1", so its parent is the disk itself.
constexpr const char* kSata = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda";
constexpr const char* kVirtio = "pci0000:00/0000:00:02.0/virtio1/block/vda";

TEST(DeviceReallyRotates, TrustsTheFlagOnlyWhereNoHypervisorStandsBetween) {
  // For 9:0 one turning member is enough, in whatever order slaves is read: sdb gives false, sda
  // true. For 253:1 the search goes from dm-1 to vda1, then to its parent vda, where "/virtio" in
  // the path settles it.
  const std::vector<Device> tree = {
      {.number = "8:0", .path = kSata, .vendor = "ATA", .model = "ST1000DM003-1CH1"},
      {.number = "8:1", .path = std::string(kSata) + "/sda1", .partition = true},
      {.number = "8:16",
       .path = "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdb",
       .rotational = "0",
       .vendor = "ATA",
       .model = "Samsung SSD 860"},
      {.number = "8:32",
       .path = "pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0/block/sdc",
       .vendor = "ATA",
       .model = "QEMU HARDDISK"},
      {.number = "8:48",
       .path = "pci0000:00/0000:00:10.0/host3/target3:0:0/3:0:0:0/block/sdd",
       .vendor = "VMware",
       .model = "Virtual disk"},
      {.number = "254:0", .path = kVirtio},
      {.number = "254:1", .path = std::string(kVirtio) + "/vda1", .partition = true},
      {.number = "202:0", .path = "vbd-51712/block/xvda"},
      {.number = "8:64",
       .path = "LNXSYSTM:00/LNXSYBUS:00/ACPI0004:00/VMBUS:00/f8b3781b/host4/target4:0:0/4:0:0:0/block/sde"},
      {.number = "259:0", .path = "pci0000:00/0000:00:04.0/nvme/nvme0/nvme0n1"},
      {.number = "179:0", .path = "platform/fe340000.mmc/mmc_host/mmc0/mmc0:0001/block/mmcblk0"},
      {.number = "253:0", .path = "virtual/block/dm-0", .lower = {"8:1"}},
      {.number = "253:1", .path = "virtual/block/dm-1", .lower = {"254:1"}},
      {.number = "9:0", .path = "virtual/block/md0", .lower = {"8:16", "8:0"}},
      {.number = "9:1", .path = "virtual/block/md1", .lower = {"8:16", "259:0"}},
      // A broken tree, each under the other two: looked at once each, not ever more often.
      {.number = "253:2", .path = "virtual/block/dm-2", .lower = {"253:3", "253:4"}},
      {.number = "253:3", .path = "virtual/block/dm-3", .lower = {"253:2", "253:4"}},
      {.number = "253:4", .path = "virtual/block/dm-4", .lower = {"253:2", "253:3"}},
  };
  const struct {
    const char* what;
    unsigned major;
    unsigned minor;
    bool rotates;
  } cases[] = {
      {"a SATA disk that turns", 8, 0, true},
      {"a partition of it", 8, 1, true},
      {"a solid-state disk", 8, 16, false},
      {"a disk that QEMU emulates", 8, 32, false},
      {"a disk that VMware emulates", 8, 48, false},
      {"a virtio disk that says it turns", 254, 0, false},
      {"a partition of that", 254, 1, false},
      {"a Xen disk", 202, 0, false},
      {"a Hyper-V disk", 8, 64, false},
      {"an NVMe disk, whatever its flag", 259, 0, false},
      {"an SD card", 179, 0, false},
      {"device-mapper over the turning disk's partition", 253, 0, true},
      {"device-mapper over the virtio partition", 253, 1, false},
      {"md over a solid-state and a turning disk", 9, 0, true},
      {"md over two solid-state disks", 9, 1, false},
      {"device-mapper devices under each other", 253, 2, false},
      {"no such device: tmpfs, say", 0, 42, false},
  };
  const ScratchFolder folder;
  make_tree(folder.path(), tree);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // EXPECT rather than ASSERT, so one wrong answer does not hide the cases after it.
    EXPECT_EQ(device_really_rotates(folder.path(), c.major, c.minor), c.rotates);
  }
}

}  // namespace
