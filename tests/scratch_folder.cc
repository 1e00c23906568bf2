#include "tests/scratch_folder.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

ScratchFolder::ScratchFolder() : ScratchFolder(std::filesystem::temp_directory_path().string()) {}

ScratchFolder::ScratchFolder(const std::string& parent) {
  std::string pattern = parent + "/wavwrap-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> ScratchFolder::snapshot() const { return snapshot_of(path_); }

std::map<std::string, std::string> snapshot_of(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& listed : std::filesystem::directory_iterator(folder)) {
    const std::string name = listed.path().filename();
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) continue;
    std::ostringstream entry;
    entry << std::oct << status.st_mode << std::dec << " " << status.st_uid << ":" << status.st_gid << " ";
    if (S_ISREG(status.st_mode)) {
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

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string patterned_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}
