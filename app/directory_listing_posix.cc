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

std::vector<ListedEntry> list_current_directory() {
  // readdir rather than std::filesystem: "." and ".." must be seen too.
  const std::unique_ptr<DIR, DirectoryCloser> directory{::opendir(".")};
  if (!directory) fail(errno, kCannotListDirectory);
  std::vector<ListedEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) break;
    // DT_UNKNOWN where the file system does not say: looked at before it is opened.
    entries.push_back({entry->d_name, entry->d_type == DT_REG});
  }
  if (errno != 0) fail(errno, kCannotListDirectory);
  return entries;
}
