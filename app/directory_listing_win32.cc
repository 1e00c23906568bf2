#include "app/directory_listing.h"

#include <windows.h>

#include <memory>

#include "app/console.h"
#include "app/messages.h"

namespace {

struct SearchCloser {
  void operator()(HANDLE search) const { ::FindClose(search); }
};

}  // namespace

std::vector<std::string> list_current_directory() {
  // Names in the ANSI code page, as main's arguments are: handled as bytes throughout.
  WIN32_FIND_DATAA entry;
  const HANDLE first = ::FindFirstFileA("*", &entry);
  // A drive's root has no "." and "..": there, no entry at all is an empty listing.
  if (first == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) return {};
  if (first == INVALID_HANDLE_VALUE) fail(kCannotListDirectory);
  const std::unique_ptr<void, SearchCloser> search{first};
  std::vector<std::string> names;
  do {
    names.emplace_back(entry.cFileName);
  } while (::FindNextFileA(search.get(), &entry));
  if (::GetLastError() != ERROR_NO_MORE_FILES) fail(kCannotListDirectory);
  return names;
}
