#ifndef WAVWRAP_TESTS_FOLDER_STATE_H_
#define WAVWRAP_TESTS_FOLDER_STATE_H_

#include <map>
#include <string>

/// Each entry's kind, permission bits, owner, and its bytes (a file under
/// 1 MiB; a larger one by size) or link target: equal when nothing changed.
std::map<std::string, std::string> snapshot_of(const std::string& folder);

/// A folder in memory (a tmpfs), where the tool converts several files at
/// once; empty when there is none.
std::string memory_folder();

#endif  // WAVWRAP_TESTS_FOLDER_STATE_H_
