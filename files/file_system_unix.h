#ifndef WAVWRAP_FILES_FILE_SYSTEM_UNIX_H_
#define WAVWRAP_FILES_FILE_SYSTEM_UNIX_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "files/file_handle.h"
#include "files/file_system.h"
#include "files/temporary_name.h"

// What Unix systems do differently, for file_system_posix.cc: Linux's calls
// in file_system_linux.cc, what every other Unix does in file_system_portable.cc.

/// A new regular file in folder (empty for the current one, ending in a
/// separator else) that has no name yet (O_TMPFILE), so that a killed run
/// leaves nothing behind; not open where the system or the folder offers none.
[[nodiscard]] FileHandle create_unnamed_file(const FolderFacts& facts, const std::string& folder,
                                             unsigned permission_bits);

inline int descriptor(const FileHandle& file) { return static_cast<int>(file.get()); }

/// Gives the unnamed file a name that nothing has yet (linkat): kNameTaken
/// where something has it; kFailed where the name cannot be given
/// (everywhere on a system without unnamed files).
[[nodiscard]] NamingResult name_unnamed_file(const FolderFacts& facts, const FileHandle& file, const char* name);

/// An O_PATH handle of the entry name, which keeps its file alive without
/// reading it, so that freeing the file once it is replaced happens when the
/// handle closes; not open where the system has no such handle.
[[nodiscard]] FileHandle open_path_only(const char* name);

/// A regular file opened for reading that was known to be one before it was
/// opened (O_PATH, fstat, then a reopen through /proc), with what fstat said
/// of it in status: a device or FIFO named like it is never opened for
/// reading, which can do things (a tape rewinds, a writer wakes). Not open
/// where the system has no such way, or where name is no regular file (a
/// symbolic link itself, unless links are followed); then is_regular says
/// which (and errno is EINVAL for another kind of file).
[[nodiscard]] FileHandle open_known_regular_file(const FolderFacts& facts, const char* name, bool links_followed,
                                                 struct stat& status, bool& is_regular);

/// Whether the byte at offset of file is in memory, asked without reading it
/// from the disk: preadv2 RWF_NOWAIT on Linux, mincore where the system has
/// it; false where nothing tells.
[[nodiscard]] bool byte_in_memory(const FileHandle& file, std::uint64_t offset);

/// Puts file's data on the disk: fdatasync on Linux, fsync on other Unix, and
/// on macOS F_FULLFSYNC, since its fsync leaves the data in the drive's cache.
[[nodiscard]] bool flush_file_data(const FileHandle& file);

#endif  // WAVWRAP_FILES_FILE_SYSTEM_UNIX_H_
