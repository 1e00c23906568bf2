#ifndef WAVWRAP_TESTS_SCRATCH_FOLDER_H_
#define WAVWRAP_TESTS_SCRATCH_FOLDER_H_

#include <string>
#include <vector>

/// A fresh temporary folder, removed with everything in it at scope end.
class ScratchFolder {
 public:
  /// In the system's temporary folder, or in parent.
  ScratchFolder();
  explicit ScratchFolder(const std::string& parent);
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  /// Names of the entries, "." and ".." left out, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
/// n bytes that differ from one position to the next, so a shifted copy shows.
std::string patterned_bytes(std::size_t n);

#endif  // WAVWRAP_TESTS_SCRATCH_FOLDER_H_
