#ifndef WAVWRAP_FILES_FILE_SYSTEM_UNIX_H_
#define WAVWRAP_FILES_FILE_SYSTEM_UNIX_H_

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/file_handle.h"
#include "files/file_system.h"
#include "files/temporary_name.h"

// For file_system_posix.cc: Linux's calls (file_system_linux.cc) and every
// other Unix's (file_system_portable.cc).

/// A new regular file in folder (empty, or ending in a separator) with no
/// name (O_TMPFILE), which a killed run never leaves; not open where none can be.
[[nodiscard]] FileHandle create_unnamed_file(const FolderFacts& facts, const std::string& folder,
                                             unsigned permission_bits);

inline int descriptor(const FileHandle& file) { return static_cast<int>(file.get()); }

/// Gives the unnamed file a name nothing has (linkat): kNameTaken where
/// something has it, kFailed where it cannot be given.
[[nodiscard]] NamingResult name_unnamed_file(const FolderFacts& facts, const FileHandle& file, const char* name);

/// An O_PATH handle of the entry name, which keeps its file alive without
/// reading it; not open where the system has none.
[[nodiscard]] FileHandle open_path_only(const char* name);

/// Where facts.proc_mounted: a file known to be regular before it is opened
/// for reading (O_PATH, fstat, a reopen through /proc), its fstat in status,
/// so that a device or FIFO, which can do things (a tape rewinds), is never
/// opened. Not open for no regular file (a link, unless followed), errno
/// EINVAL for another kind.
[[nodiscard]] FileHandle open_known_regular_file(const FolderFacts& facts, const char* name, bool links_followed,
                                                 struct stat& status);

/// Whether the byte at offset of file is in memory, without reading the disk:
/// preadv2 RWF_NOWAIT on Linux, mincore where there; false where nothing tells.
[[nodiscard]] bool byte_in_memory(const FileHandle& file, std::uint64_t offset);

/// fdatasync on Linux, fsync on other Unix, F_FULLFSYNC on macOS, whose
/// fsync leaves the data in the drive's cache.
[[nodiscard]] bool flush_file_data(const FileHandle& file);

/// Linux: whether block device major:minor, as sysfs at sysfs_root ("/sys"
/// but in tests) has it, stores on a turning disk. Behind a hypervisor, and
/// for NVMe, MMC and memory-backed devices, never, whatever the rotational
/// flag says; a partition, device-mapper or md device as the disks under it;
/// any other as its flag says. No such device (tmpfs, say): false.
[[nodiscard]] bool device_really_rotates(const std::filesystem::path& sysfs_root, unsigned major, unsigned minor);

#endif  // WAVWRAP_FILES_FILE_SYSTEM_UNIX_H_
