#include "app/disk_seeks_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "app/source_sampling.h"
#include "wave/file_handle.h"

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

// Whether the bytes at these points of a source are in memory: a read that
// may not wait for the disk tells.
bool in_memory(int descriptor, std::uint64_t size) {
  for (const std::uint64_t offset : {std::uint64_t{0}, size / 2, size - 1}) {
    char byte = 0;
    iovec vector{&byte, 1};
    if (::preadv2(descriptor, &vector, 1, static_cast<off_t>(offset), RWF_NOWAIT) != 1) return false;
  }
  return true;
}

bool needs_no_seeking(const char* source_name) {
  const FileHandle source{::open(source_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (!source.is_open()) return true;  // it fails at its turn, reading nothing
  const auto descriptor = static_cast<int>(source.get());
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return true;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  return size <= kReadAheadSize || in_memory(descriptor, size);
}

}  // namespace

bool sources_need_no_seeking(const std::vector<Conversion>& plan) {
  return holds_for_sampled_sources(plan, needs_no_seeking);
}

bool device_really_rotates(const fs::path& sysfs_root, unsigned major, unsigned minor) {
  std::error_code error;
  const fs::path device =
      fs::canonical(sysfs_root / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor)), error);
  std::set<fs::path> visited;
  return !error && rotates(device, visited);
}
