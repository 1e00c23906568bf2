#include "app/directory_listing.h"

#include <windows.h>

#include <memory>

#include "app/console.h"
#include "app/messages.h"
#include "files/wide_name_win32.h"

namespace {

struct SearchCloser {
  void operator()(HANDLE search) const { ::FindClose(search); }
};

}  // namespace

std::vector<ListedEntry> list_current_directory() {
  // The wide forms, as the folder holds them: the ANSI code page may not hold every name.
  WIN32_FIND_DATAW entry;
  const HANDLE first = ::FindFirstFileW(L"*", &entry);
  // A drive's root has no "." and "..": there, no entry at all is an empty listing.
  if (first == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) return {};
  if (first == INVALID_HANDLE_VALUE) fail(static_cast<int>(::GetLastError()), kCannotListDirectory);
  const std::unique_ptr<void, SearchCloser> search{first};
  std::vector<ListedEntry> entries;
  do {
    entries.push_back({name_of_wide(entry.cFileName)});
  } while (::FindNextFileW(search.get(), &entry));
  if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
    fail(static_cast<int>(error), kCannotListDirectory);
  }
  return entries;
}
