/*
 * Sets up a small exFAT volume by running shell tools in a chain, where each step runs only if
 * those before it worked. The first failure ends the chain and leaves its reason in why_not_. The
 * destructor undoes only what loop_device_ and mounted_ record, so it also serves a setup that
 * stopped halfway.
 */
#include "tests/exfat_card.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The command's first line of output; empty when it fails.
std::string first_line_of(const std::string& command) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe{::popen(command.c_str(), "r"), &::pclose};
  if (!pipe) return {};
  char line[256] = {};
  if (std::fgets(line, sizeof line, pipe.get()) == nullptr) return {};
  std::string text = line;
  // fgets keeps the newline, which would cut the mount command in two after the device name.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

ExfatCard::ExfatCard(const std::string& folder) : path_(folder + "/card") {
  const std::string image = folder + "/card.img";
  if (::geteuid() != 0) {
    why_not_ = "needs root";
  } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "no FUSE here";
  } else if (!succeeds("command -v mkfs.exfat && command -v mount.exfat-fuse && command -v losetup")) {
    why_not_ = "needs mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse) and losetup";
  } else if (!succeeds("truncate -s 16M '" + image + "' && mkfs.exfat '" + image + "'")) {
    why_not_ = "cannot make an exFAT image";
  } else if ((loop_device_ = first_line_of("losetup -f --show '" + image + "' 2>/dev/null")).empty()) {
    why_not_ = "no loop device to be had";
  } else if (::mkdir(path_.c_str(), 0755) != 0 || !succeeds("mount.exfat-fuse " + loop_device_ + " '" + path_ + "'")) {
    // The loop device is already attached here; the destructor detaches it because loop_device_ is
    // set, mounted or not.
    why_not_ = "cannot mount exFAT through FUSE";
  } else {
    mounted_ = true;
  }
}

ExfatCard::~ExfatCard() {
  // Unmounting comes first, as the mount holds the loop device open.
  if (mounted_) ::umount(path_.c_str());
  if (!loop_device_.empty()) (void)succeeds("losetup -d " + loop_device_);
}
