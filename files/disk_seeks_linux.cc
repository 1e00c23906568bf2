#include "files/file_system_unix.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Buses on which a guest sees the host's storage through a driver of its own.
constexpr std::array<std::string_view, 3> kVirtualBuses = {"/virtio", "/vbd-", "/VMBUS:"};
// Devices that store on no spinning platter.
constexpr std::array<std::string_view, 5> kNonRotatingNames = {"nvme", "mmcblk", "zram", "pmem", "ram"};
// What an emulated SCSI or ATA disk calls itself.
constexpr std::array<std::string_view, 4> kHypervisorMakers = {"QEMU", "VBOX", "VMware", "Msft"};

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool emulated(const fs::path& disk) {
  for (const char* field : {"device/vendor", "device/model"}) {
    const std::string value = first_line(disk / field);
    for (const std::string_view maker : kHypervisorMakers) {
      if (value.starts_with(maker)) return true;
    }
  }
  return false;
}

// visited: each device is looked at once, so a loop in a broken tree ends.
bool rotates(const fs::path& device, std::set<fs::path>& visited) {
  std::error_code error;
  if (!visited.insert(device).second) return false;
  if (fs::exists(device / "partition", error)) return rotates(device.parent_path(), visited);
  bool has_lower_devices = false;
  for (const fs::directory_entry& lower : fs::directory_iterator(device / "slaves", error)) {
    has_lower_devices = true;
    const fs::path resolved = fs::canonical(lower.path(), error);
    if (!error && rotates(resolved, visited)) return true;
  }
  if (has_lower_devices) return false;
  const std::string path = device.generic_string();
  for (const std::string_view bus : kVirtualBuses) {
    if (path.find(bus) != std::string::npos) return false;
  }
  const std::string name = device.filename().string();
  for (const std::string_view prefix : kNonRotatingNames) {
    if (name.starts_with(prefix)) return false;
  }
  return !emulated(device) && first_line(device / "queue/rotational") == "1";
}

}  // namespace

bool device_really_rotates(const fs::path& sysfs_root, unsigned major, unsigned minor) {
  std::error_code error;
  const fs::path device =
      fs::canonical(sysfs_root / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor)), error);
  std::set<fs::path> visited;
  return !error && rotates(device, visited);
}
