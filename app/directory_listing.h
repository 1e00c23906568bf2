#ifndef WAVWRAP_APP_DIRECTORY_LISTING_H_
#define WAVWRAP_APP_DIRECTORY_LISTING_H_

#include <string>
#include <vector>

/// One entry of a listing.
struct ListedEntry {
  std::string name;
  /// The listing itself said the entry is a regular file (d_type); false
  /// where it said another kind or nothing, and on Windows.
  bool regular = false;
};

/// Every entry of the current directory, "." and ".." included, in the
/// order the file system yields them, named on Unix by the bytes themselves,
/// on Windows in UTF-8. A directory that cannot be listed ends the process.
std::vector<ListedEntry> list_current_directory();

#endif  // WAVWRAP_APP_DIRECTORY_LISTING_H_
