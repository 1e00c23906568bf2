// The least a tool could do for the same result, to measure the limit by:
// every *.ZDK of the current folder becomes its .WAV, a 44-byte header then
// the bytes, on as many threads as the process may use. It checks nothing,
// reports nothing and keeps none of the tool's promises (no hidden file, no
// order, no source left alone when it is not regular).
//   minimal_copy
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kSmall = 60 << 10;

void convert(const std::string& source_name, std::vector<char>& buffer) {
  const int source = ::open(source_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return;
  const std::string destination_name = source_name.substr(0, source_name.size() - 3) + "WAV";
  const int destination = ::open(destination_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat status {};
  if (destination >= 0 && ::fstat(source, &status) == 0) {
    char* const data = buffer.data() + 44;  // the header's bytes do not matter to the time
    if (status.st_size <= static_cast<off_t>(kSmall)) {
      const ssize_t count = ::read(source, data, kSmall);
      if (count >= 0) (void)!::pwrite(destination, buffer.data(), 44 + static_cast<std::size_t>(count), 0);
    } else {
      (void)!::pwrite(destination, buffer.data(), 44, 0);
      off_t at = 44;
      while (::copy_file_range(source, nullptr, destination, &at, 1 << 30, 0) > 0) {
      }
    }
  }
  if (destination >= 0) ::close(destination);
  ::close(source);
}

}  // namespace

int main() {
  std::vector<std::string> names;
  DIR* const folder = ::opendir(".");
  if (folder == nullptr) return 1;
  for (const dirent* entry; (entry = ::readdir(folder)) != nullptr;) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.ends_with(".ZDK")) names.push_back(name);
  }
  ::closedir(folder);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const unsigned threads =
      ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed)) : 1;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      std::vector<char> buffer(44 + kSmall);
      for (std::size_t index; (index = next.fetch_add(1)) < names.size();) convert(names[index], buffer);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return 0;
}
