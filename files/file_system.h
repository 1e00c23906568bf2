#ifndef WAVWRAP_FILES_FILE_SYSTEM_H_
#define WAVWRAP_FILES_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_handle.h"
#include "files/temporary_name.h"

// Every name here is spelled as the run spells it: on Unix the bytes the file
// system has, on Windows UTF-8 (wide_name_win32.h).

/// Which file a name reaches, whatever the name: its device and its number there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>{}(identity.index * 0x9E3779B97F4A7C15u ^ identity.device);
  }
};

/// Who may use a file and who owns it: what a file that replaces it may take on.
struct FileAccess {
  unsigned permission_bits = 0;  // Unix
  std::uint32_t owner = 0;       // Unix
  std::uint32_t group = 0;       // Unix
  std::uint32_t attributes = 0;  // Windows, of a destination: hidden, system, archive
};

/// What a destination name has, as one lookup (or none) found it.
struct DestinationState {
  enum class Known {
    kNotLookedUp,  // nobody looked: the listing had no such name, say
    kNoEntry,
    kEntry,
    kUnusable,  // the name cannot be looked up (too long, behind something unreadable), or a Windows device (CON, NUL)
  };
  Known known = Known::kNotLookedUp;
  bool is_directory = false;  // the entry itself, links not followed
  bool is_regular_file = false;
  FileIdentity entry;                  // the entry itself
  std::optional<FileIdentity> target;  // what the entry leads to through links
  FileAccess access;                   // of the entry; taken on only from a regular file
  int error = 0;                       // a failed lookup's, or on Unix a folder's (EISDIR); else 0
};

/// What the current folder's file system does, asked once before any file is
/// made and lent to every call that makes, fills or names one; a file on
/// another device takes none of its shortcuts. Shared by every thread; only
/// the count of its names changes.
struct FolderFacts {
  /// On Linux one statfs, one look at /proc, one unnamed file, one link that fails.
  FolderFacts();
  FolderFacts(const FolderFacts&) = delete;
  FolderFacts& operator=(const FolderFacts&) = delete;
  ~FolderFacts() = default;

  std::optional<std::uint64_t> device;  // the folder's, where it could be asked
  bool in_memory = false;               // Linux: tmpfs or ramfs, whose files have no blocks to reserve
  bool close_reports_nothing = false;   // Linux: ext4, XFS or tmpfs, which never flush on close
  bool proc_mounted = false;     // Linux: /proc/self/fd, through which unnamed files are named and files reopened
  bool unnamed_files = false;    // Linux: the folder makes files with no name (O_TMPFILE), or may once it has room
  bool links_directly = false;   // Linux: an unnamed file is linked by its descriptor, not through /proc
  FileHandle descriptor_folder;  // Linux: /proc/self/fd, held where descriptors are plenty
  TemporaryNames hidden_names;   // every system: the names a hidden temporary tries

  [[nodiscard]] bool is_folder_device(std::uint64_t file_device) const { return device == file_device; }
};

/// Whether the name had a regular file, the one a new file takes over from.
[[nodiscard]] inline bool holds_regular_file(const DestinationState& state) {
  return state.known == DestinationState::Known::kEntry && state.is_regular_file;
}

/// Looks the name up in the current folder without opening it.
[[nodiscard]] DestinationState look_up_destination(const char* name);

/// A source opened for reading: only a regular file opens as one.
struct SourceFile {
  FileHandle file;
  std::uint64_t size = 0;
  FileAccess access;
};

/// Whether a source that is a symbolic link opens: not ahead of its turn,
/// when what it leads to may be a name an earlier entry commits.
enum class SourceLinks { kFollowed, kRefused };

/// False when the name does not open or is no regular file (a link, where
/// refused). A FIFO or device is never opened for reading, unless swapped in
/// after the listing said regular (listed_regular) or after the look by name
/// where there is no /proc: then it is opened without waiting, and refused.
/// Windows follows links and opens every source the one way, whatever the
/// listing said.
[[nodiscard]] bool open_source_file(const FolderFacts& facts, const char* name, SourceLinks links, bool listed_regular,
                                    SourceFile& source);

/// Reads up to buffer's size from the current position: the count, 0 at the end, -1 on failure.
[[nodiscard]] std::int64_t read_some(const FileHandle& file, std::span<char> buffer);

/// Writes every byte at offset; false on failure (a full disk, a size limit).
[[nodiscard]] bool write_all_at(const FileHandle& file, const char* data, std::size_t size, std::uint64_t offset);

/// A destination being written where nobody sees it: unnamed where the file
/// system allows, else under a hidden name. Dropped when it goes out of scope uncommitted.
struct UnseenFile {
  UnseenFile() = default;
  UnseenFile(UnseenFile&& other) noexcept { *this = std::move(other); }
  UnseenFile& operator=(UnseenFile&& other) noexcept;
  UnseenFile(const UnseenFile&) = delete;
  UnseenFile& operator=(const UnseenFile&) = delete;
  ~UnseenFile();

  const FolderFacts* facts = nullptr;  // what create_unseen_file was lent
  FileHandle file;
  std::string temporary_name;  // empty while the file has no name at all
  FileIdentity identity;
  DestinationState made_for;  // what the destination name had when the file was made
  FileAccess source_access;   // a replaced file's access is never taken on beyond it
  FileAccess access_as_new;   // what it had when made, as a file that replaces nothing
  FileHandle replaced;        // the file it replaces, held so that freeing it falls to whoever closes this
};

/// Creates the unseen file for destination_name, which has what destination
/// says; safe on several threads at once. A hidden name is removed by a stop,
/// and by a later run once no lock holds it. A file that replaces another
/// gets the bits both have, and its owner only where that is the source's; a
/// new name gets the source's bits less the umask. Windows files take their
/// folder's access rules instead.
[[nodiscard]] bool create_unseen_file(const FolderFacts& facts, const char* destination_name,
                                      const FileAccess& source_access, const DestinationState& destination,
                                      UnseenFile& unseen);

/// Whether finish_unseen_file puts the data on the disk, on the converting
/// thread: a file that will replace a whole one must not leave the name
/// empty after a power cut.
[[nodiscard]] inline bool flushed_when_finished(const UnseenFile& unseen) {
  return unseen.made_for.known == DestinationState::Known::kEntry;
}

/// Once every byte is written: false, the file dropped, on a late write error
/// that closing it would report, or a failed flush.
[[nodiscard]] bool finish_unseen_file(UnseenFile& unseen);

enum class CommitResult {
  kCommitted,
  kNotLinked,  // link_unseen_file only: nothing done, the file kept
  kWriteFailed,
  kNameRefused,
};

/// Whether a new name is given by a link that fails on any entry, needing no
/// lookup first (Linux, with unnamed files); elsewhere by a rename after one.
[[nodiscard]] inline bool names_linked_without_lookup(const FolderFacts& facts) {
  return facts.proc_mounted && facts.unnamed_files;
}

/// Gives the finished file destination_name by that link; kNotLinked where
/// something has the name or the file has a hidden one: then look the name
/// up and replace_with_unseen_file. kNameRefused, the file dropped, where
/// the link fails otherwise.
[[nodiscard]] CommitResult link_unseen_file(UnseenFile& unseen, const char* destination_name);

/// Gives the finished file destination_name, which a lookup just before found
/// as found says, in one step that replaces any entry, never writing through
/// it; the access is what the name has now passes on (create_unseen_file).
/// A file that replaces an entry has its data on the disk first. On failure
/// the file is gone and the name untouched; the handles are the caller's to close.
[[nodiscard]] CommitResult replace_with_unseen_file(UnseenFile& unseen, const char* destination_name,
                                                    const DestinationState& found);

/// Drops the file, leaving nothing behind; nothing for one committed or dropped already.
void discard_unseen_file(UnseenFile& unseen);

/// For a failure's return: the file dropped, then result.
template <typename Result>
Result discarded(UnseenFile& unseen, Result result) {
  discard_unseen_file(unseen);
  return result;
}

/// What a failed call's error says of its cause: the file's own, one the
/// process's other files can cause (memory, descriptors, a lock), or no room
/// on the disk, which they can cause too and a nearly full disk repeats.
enum class FailureCause { kOwn, kMayPass, kNoRoom };

/// Just after a call here failed, on its thread: the cause its error says.
[[nodiscard]] FailureCause failure_cause();

/// Just after a call here failed, on its thread: its error, errno or
/// Windows' own code, for the system to word.
[[nodiscard]] int last_error();

/// Once, for a stop or a failure as the process ends: waits for a hidden
/// file being made, removes all the run has, and lets none be made or named
/// again. (Windows' are marked to vanish with the process: there it only waits.)
void remove_hidden_temporaries();

/// Removes name, a hidden file that maker left when killed: only a regular
/// file no live process holds. Unix goes by the lock its maker holds, in any
/// PID namespace, and by its start being one of starts (all of a size) or
/// shorter; Windows by whether maker lives. Whether it is gone.
[[nodiscard]] bool remove_leftover_temporary(const char* name, std::uint64_t maker,
                                             std::span<const std::string_view> starts);

// The folder's disk and what of a file is in memory.

/// Whether the current folder's disk may have a head that seeks between
/// streams: sysfs on Linux (device_really_rotates), the volume's seek penalty
/// on Windows (no answer: no); other Unix cannot tell: yes.
[[nodiscard]] bool folder_disk_may_turn();

/// Whether source_name reads with no seeking: at most small_size bytes, or
/// its start, middle and end in memory (by size alone where nothing tells).
/// One that cannot be looked at: yes, it fails at its turn.
[[nodiscard]] bool source_small_or_in_memory(const char* source_name, std::uint64_t small_size);

/// The current folder's file system by statvfs; none where it does not say, and on Windows.
struct FolderRoom {
  std::uint64_t free_bytes = 0;
  std::uint64_t used_bytes = 0;
  std::uint64_t block_size = 0;
};
[[nodiscard]] std::optional<FolderRoom> folder_room();

/// The size of name, links followed, without opening it; 0 for no regular file.
[[nodiscard]] std::uint64_t size_without_opening(const char* name);

// The copy of a source's bytes and the blocks they land in.

/// The pipe splice moves data through on Linux, and the room to drain it:
/// made at a converter's first large file and kept.
struct KernelPipe {
  FileHandle read_end;
  FileHandle write_end;
  std::size_t capacity = 0;
  std::unique_ptr<char[]> drain_buffer;  // made with the pipe, so draining never fails for want of memory
};

/// Told each run of bytes once it is in the destination, where somebody
/// watches the run's progress; empty where nobody does, and then never called.
using CopyCounter = std::function<void(std::uint64_t bytes)>;

struct KernelCopy {
  std::uint64_t count = 0;    // bytes now in the destination
  bool write_failed = false;  // the destination refused bytes already taken from the source
};

/// Moves up to limit bytes from the source's position into the destination
/// at offset, inside the kernel. Stops early (or at once) where the kernel
/// will not go on, every byte taken written; the caller goes on from there.
/// Where counted, count is told each step's bytes.
[[nodiscard]] KernelCopy copy_in_kernel(KernelPipe& pipe, const FileHandle& source, const FileHandle& destination,
                                        std::uint64_t offset, std::uint64_t limit, const CopyCounter& count);

/// Reserves the blocks of the unseen file's first size bytes (fallocate):
/// false when the file system has not that many; true where nothing is reserved.
[[nodiscard]] bool allocate_blocks(const UnseenFile& unseen, std::uint64_t size);

/// Writes out the current folder's file system, whose journal may hold back
/// the blocks of files just removed until then: syncfs on Linux, sync of
/// every file system on other Unix, nothing on Windows. Slow.
void sync_folder_file_system();

/// Gives back what allocate_blocks took past size, for a file that came out shorter.
void release_blocks_past(const FileHandle& file, std::uint64_t size);

inline UnseenFile& UnseenFile::operator=(UnseenFile&& other) noexcept {
  if (this == &other) return *this;
  discard_unseen_file(*this);
  facts = other.facts;
  file = std::move(other.file);
  temporary_name = std::exchange(other.temporary_name, {});
  identity = other.identity;
  made_for = other.made_for;
  source_access = other.source_access;
  access_as_new = other.access_as_new;
  replaced = std::move(other.replaced);
  return *this;
}

inline UnseenFile::~UnseenFile() { discard_unseen_file(*this); }

#endif  // WAVWRAP_FILES_FILE_SYSTEM_H_
