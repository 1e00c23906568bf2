/*
 * Renders a folder's direct entries as strings that tests compare before and after a run, and
 * finds a folder in memory for them.
 */
#include "tests/folder_state.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <filesystem>
#include <sstream>

#include "tests/scratch_folder.h"

std::map<std::string, std::string> snapshot_of(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& listed : std::filesystem::directory_iterator(folder)) {
    const std::string name = listed.path().filename();
    const std::string path = listed.path().string();
    struct stat status {};
    // lstat describes a link itself, not its target; an entry gone since it was listed is left
    // out.
    if (::lstat(path.c_str(), &status) != 0) continue;
    std::ostringstream entry;
    entry << std::oct << status.st_mode << std::dec << " " << status.st_uid << ":" << status.st_gid << " ";
    if (S_ISREG(status.st_mode)) {
      // A file of exactly 1 MiB is recorded as "size 1048576", so a change of its bytes alone does
      // not show.
      entry << (status.st_size < (1 << 20) ? read_file(path) : "size " + std::to_string(status.st_size));
    } else if (S_ISLNK(status.st_mode)) {
      entry << "-> " << std::filesystem::read_symlink(path).string();
    }
    entries[name] = entry.str();
  }
  return entries;
}

std::string memory_folder() {
  struct statfs status {};
  return ::statfs("/dev/shm", &status) == 0 && status.f_type == TMPFS_MAGIC ? "/dev/shm" : "";
}
