/*
 * Builds a test's disk with shell commands: the constructor goes through a chain of steps, each
 * tried only when those before it succeeded, and the first that fails sets why_not_ and ends the
 * chain. loop_device_ and mounted_ record how far it came, and the destructor undoes just that
 * much.
 */
#include "tests/loop_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

// The command's first line of output; empty when it fails.
std::string first_line_of(const std::string& command) {
  // NOLINTNEXTLINE(cert-env33-c): the test's own command, of paths it made
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe{::popen(command.c_str(), "r"), &::pclose};
  if (!pipe) return {};
  char line[256] = {};
  if (std::fgets(line, sizeof line, pipe.get()) == nullptr) return {};
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool succeeds(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;  // NOLINT(cert-env33-c): as above
}

struct KindCommands {
  const char* tools;  // what must be there, for the skip's reason
  const char* size;
  std::string make;   // given the image
  std::string mount;  // given the device and the mount point
};

KindCommands commands_for(LoopDisk::Kind kind) {
  if (kind == LoopDisk::Kind::kExfatThroughFuse) {
    return {"mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse) and /dev/fuse", "16M", "mkfs.exfat",
            "mount.exfat-fuse"};
  }
  // Both ext4 kinds share these commands; they differ only in the rotational flag that the
  // constructor writes.
  return {"mkfs.ext4 (e2fsprogs)", "8M",
          "mkfs.ext4 -q -F -b 1024 -m 0 -E hash_seed=0e6c7d7a-1111-4222-8333-944455556666", "mount -t ext4"};
}

}  // namespace

LoopDisk::LoopDisk(const std::string& folder, Kind kind, const std::string& size) : path_(folder + "/disk") {
  const std::string image = folder + "/disk.img";
  KindCommands commands = commands_for(kind);
  // Points into the caller's string, which outlives commands.
  if (!size.empty()) commands.size = size.c_str();
  // The program's name alone, for command -v: "mkfs.ext4 -q ..." gives "mkfs.ext4", and
  // "mkfs.exfat", with no space, stays whole because find returns npos.
  const std::string tool = std::string(commands.make).substr(0, std::string(commands.make).find(' '));
  const std::string mounter = std::string(commands.mount).substr(0, std::string(commands.mount).find(' '));
  if (::geteuid() != 0) {
    // The braces let the redirection that succeeds() appends cover all three lookups, not just the
    // last.
    why_not_ = "needs root";
  } else if (!succeeds("{ command -v losetup && command -v " + tool + " && command -v " + mounter + "; }") ||
             (kind == Kind::kExfatThroughFuse && ::access("/dev/fuse", R_OK | W_OK) != 0)) {
    why_not_ = std::string("needs losetup, ") + commands.tools;
  } else if (!succeeds("truncate -s " + std::string(commands.size) + " '" + image + "' && " + commands.make + " '" +
                       image + "'")) {
    why_not_ = "cannot make the image";
  } else if ((loop_device_ = first_line_of("losetup -f --show '" + image + "' 2>/dev/null")).empty()) {
    why_not_ = "no loop device to be had";
  } else if (::mkdir(path_.c_str(), 0755) != 0 ||
             !succeeds(std::string(commands.mount) + " " + loop_device_ + " '" + path_ + "'")) {
    why_not_ = "cannot mount the image";
  } else {
    // The part after the last slash is the name sysfs uses: /dev/loop3 gives /sys/block/loop3.
    mounted_ = true;
    // Loop devices call themselves rotating here; most virtual disks should not.
    std::ofstream(std::string("/sys/block/") + loop_device_.substr(loop_device_.rfind('/') + 1) + "/queue/rotational")
        << (kind == Kind::kTurningExt4 ? "1" : "0");
  }
}

LoopDisk::~LoopDisk() {
  // Unmounted first, since a mounted file system still holds its loop device.
  if (mounted_) ::umount(path_.c_str());
  if (!loop_device_.empty()) (void)succeeds("losetup -d " + loop_device_);
}
