#include "app/directory_listing.h"

#include <dirent.h>

#include <cerrno>
#include <memory>

#include "app/console.h"
#include "app/messages.h"

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

std::vector<std::string> list_current_directory() {
  // readdir rather than std::filesystem: "." and ".." must be seen too.
  const std::unique_ptr<DIR, DirectoryCloser> directory{::opendir(".")};
  if (!directory) fail(errno, kCannotListDirectory);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) break;
    names.emplace_back(entry->d_name);
  }
  if (errno != 0) fail(errno, kCannotListDirectory);
  return names;
}
