#ifndef WAVWRAP_APP_DIRECTORY_LISTING_H_
#define WAVWRAP_APP_DIRECTORY_LISTING_H_

#include <string>
#include <vector>

/// Every entry name of the current directory, "." and ".." included, in the
/// order the file system yields them: on Unix the bytes themselves, on Windows
/// in UTF-8. A directory that cannot be listed ends the process.
std::vector<std::string> list_current_directory();

#endif  // WAVWRAP_APP_DIRECTORY_LISTING_H_
