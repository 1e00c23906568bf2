#ifndef WAVWRAP_FILES_FILE_SYSTEM_H_
#define WAVWRAP_FILES_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_handle.h"
#include "files/file_identity.h"
#include "files/temporary_name.h"

// Every name here is spelled as the run spells it: on Unix the bytes the file
// system has, on Windows UTF-8 (wide_name_win32.h).

/// Who may use a file and who owns it: what a file that replaces it may take on.
struct FileAccess {
  unsigned permission_bits = 0;  // Unix
  std::uint32_t owner = 0;       // Unix
  std::uint32_t group = 0;       // Unix
  std::uint32_t attributes = 0;  // Windows, of a destination: hidden, system, archive
};

/// What a destination name has, as far as the run knows: one value, made by
/// one lookup (or by none) and passed down to the making of the file and to
/// its commit.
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
};

/// What the run asks of the system once, before it makes any file, and lends
/// to every call that makes, fills or names one: what the current folder's
/// file system does, and how the process names its files. A file on another
/// device (a destination in another folder) takes none of the folder's
/// shortcuts. Shared by every thread; only the count of its names changes.
struct FolderFacts {
  /// Asks, about the current folder: one statfs, one look at /proc, one
  /// unnamed file made and closed, one link that fails on Linux; elsewhere
  /// nothing. Every system draws the hidden names' random key.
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

  /// Whether a file of file_device is on the folder's file system, whose facts these are.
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

/// Whether a source that is a symbolic link opens. Ahead of its turn it does
/// not: what it leads to may be a name that an earlier entry commits.
enum class SourceLinks { kFollowed, kRefused };

/// False when the name does not open, or is no regular file (a folder, a
/// FIFO, a device; a link, where links are refused). Windows follows links.
/// facts: Linux reopens the file it looked at through /proc; others ignore them.
[[nodiscard]] bool open_source_file(const FolderFacts& facts, const char* name, SourceLinks links, SourceFile& source);

/// Reads up to buffer's size from the current position: the count, 0 at the end, -1 on failure.
[[nodiscard]] std::int64_t read_some(const FileHandle& file, std::span<char> buffer);

/// Writes every byte at offset; false on failure (a full disk, a size limit).
[[nodiscard]] bool write_all_at(const FileHandle& file, const char* data, std::size_t size, std::uint64_t offset);

/// A destination being written where nobody can see it: unnamed where the file
/// system allows, else under a hidden temporary name in the current folder.
/// Dropped when it goes out of scope uncommitted, as when memory runs out mid-way.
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
  // The regular file it replaces, held open so that freeing it falls to
  // whoever closes this, not to the commit.
  FileHandle replaced;
};

/// Creates the unseen file for destination_name, which has what destination
/// says: unnamed where the folder allows, else under a hidden name that a
/// stop removes and that a later run takes for a leftover only once no lock
/// holds it. Safe on several threads at once. It replaces a regular file with
/// only the bits both files have (never more open than either), and with that
/// file's owner and group only where they are the source's, else as the
/// running user's, as any new file; a new name gets the source's bits less the
/// umask. Windows files take their folder's access rules instead.
[[nodiscard]] bool create_unseen_file(const FolderFacts& facts, const char* destination_name,
                                      const FileAccess& source_access, const DestinationState& destination,
                                      UnseenFile& unseen);

/// Whether finish_unseen_file puts the file's data on the disk: a file made
/// for a name that had an entry will replace it, and a power cut after the
/// rename must not leave the name empty where it had a whole file. Flushed
/// there, by whoever converted it, files ahead are flushed side by side.
[[nodiscard]] inline bool flushed_when_finished(const UnseenFile& unseen) {
  return unseen.made_for.known == DestinationState::Known::kEntry;
}

/// Once every byte is written: false (the file dropped) when the system reports
/// what closing the file would, a late write error, say, or when its flush
/// fails (see flushed_when_finished).
[[nodiscard]] bool finish_unseen_file(UnseenFile& unseen);

enum class CommitResult {
  kCommitted,
  kNotLinked,  // link_unseen_file only: nothing done, the file kept
  kWriteFailed,
  kNameRefused,
};

/// Whether a new name can be given by a link that fails on any entry, so
/// that it needs no lookup first: on Linux, where the folder has unnamed
/// files. Elsewhere every file takes its name by a rename that replaces,
/// after a lookup.
[[nodiscard]] bool names_linked_without_lookup(const FolderFacts& facts);

/// Gives the finished file destination_name, made for a name that had no
/// entry, by that link; kNotLinked where something has the name, or where the
/// file can take a name only by replacing (one under a hidden name): then look
/// the name up and replace_with_unseen_file.
[[nodiscard]] CommitResult link_unseen_file(UnseenFile& unseen, const char* destination_name);

/// Gives the finished file destination_name, which a lookup just before found
/// to have what found says, in one step that replaces whatever entry has the
/// name, never writing through it; what the name has then passes on its
/// access as create_unseen_file says, or, gone since, leaves the file as a
/// new one. Where found has an entry, or the link of an unnamed file finds
/// one, the file replaces it with its data on the disk (flushed here, where
/// finish_unseen_file did not). On failure the file is gone and the name
/// untouched. The handles may stay open; closing them is the caller's to
/// time. Windows files take their name shown, with the attributes of the
/// file they replace or as a plain new file.
[[nodiscard]] CommitResult replace_with_unseen_file(UnseenFile& unseen, const char* destination_name,
                                                    const DestinationState& found);

/// Drops the file, leaving nothing behind; nothing for one committed or dropped already.
void discard_unseen_file(UnseenFile& unseen);

/// Just after a call here failed, on the same thread: whether its error is
/// one that other files of the process can cause, and so may pass once they
/// are gone (no room, memory or descriptors; a lock or a busy file). Any
/// other is the file's own.
[[nodiscard]] bool failure_may_pass();

/// For a stop or a failure, just before the process ends: waits for any
/// hidden temporary being made, removes every one the run has, whichever
/// thread made it, and lets no other be made or named for the rest of the
/// process's life. (A Windows temporary is marked to vanish with the process
/// until its commit: there it only waits.) Called once.
void remove_hidden_temporaries();

/// Removes name, a hidden temporary that maker left in the current folder
/// when it stopped without a word (killed, crashed, a power cut): only a
/// regular file that no live process holds. Unix goes by the file's lock,
/// held for as long as its maker lives, since a PID from another namespace
/// proves nothing, and takes only a file that starts with one of starts, all
/// of a size (or is shorter, as a file cut short may be), maker unused;
/// Windows goes by whether maker lives, starts unused. Whether it is gone.
[[nodiscard]] bool remove_leftover_temporary(const char* name, std::uint64_t maker,
                                             std::span<const std::string_view> starts);

// The folder's disk and what of a file is in memory.

/// Whether the current folder's disk may have a head that seeks between
/// streams. Linux asks sysfs (disk_seeks_linux.h) about the folder's device; Windows asks the volume for
/// its seek penalty with IOCTL_STORAGE_QUERY_PROPERTY (no answer, as from a
/// network share: no); other Unix cannot tell: yes.
[[nodiscard]] bool folder_disk_may_turn();

/// Whether source_name reads with no seeking, side by side with others: at
/// most small_size bytes, which come in one request, or with its start, middle
/// and end in memory already. Linux asks with preadv2 RWF_NOWAIT, other Unix
/// with mincore where they have it; Windows, and Unix without mincore, by size
/// alone. One that cannot be looked at: yes, it fails at its turn reading nothing.
[[nodiscard]] bool source_small_or_in_memory(const char* source_name, std::uint64_t small_size);

/// The current folder's file system: what the process may still write
/// there, what its files hold, and the block a file's size is rounded up to
/// (statvfs). None where the system does not say, and on Windows, where no
/// rule asks.
struct FolderRoom {
  std::uint64_t free_bytes = 0;
  std::uint64_t used_bytes = 0;
  std::uint64_t block_size = 0;
};
[[nodiscard]] std::optional<FolderRoom> folder_room();

/// The size of name, links followed, looked at without opening it: 0 for one
/// that cannot be looked at or is no regular file, which fails at its turn.
[[nodiscard]] std::uint64_t size_without_opening(const char* name);

// The copy of a source's bytes and the blocks they land in.

/// The pipe that splice moves data through on Linux, with the room to drain
/// it the ordinary way: made at a converter's first large file and kept by
/// it. Unused where the system copies between files without one.
struct KernelPipe {
  FileHandle read_end;
  FileHandle write_end;
  std::size_t capacity = 0;
  std::unique_ptr<char[]> drain_buffer;  // made with the pipe, so draining never fails for want of memory
};

struct KernelCopy {
  std::uint64_t count = 0;    // bytes now in the destination
  bool write_failed = false;  // the destination refused bytes already taken from the source
};

/// Moves up to limit bytes from the source's current position into the
/// destination from offset on, inside the kernel, never through a buffer of
/// ours. Stops early where the kernel will not go on (or moves nothing at all
/// where it never does), with every byte taken written; the caller goes on
/// from there and has the last word on the end of the source.
[[nodiscard]] KernelCopy copy_in_kernel(KernelPipe& pipe, const FileHandle& source, const FileHandle& destination,
                                        std::uint64_t offset, std::uint64_t limit);

/// Asks the file system for the blocks of the unseen file's first size
/// bytes at once (fallocate, its size unchanged): false when it has not that
/// many left. Where nothing is allocated ahead (in memory, or on this system
/// at all), true: the writes find their blocks.
[[nodiscard]] bool allocate_blocks(const UnseenFile& unseen, std::uint64_t size);

/// Writes out the current folder's file system (syncfs), so that the blocks
/// of files just removed there can be used again: one with a journal reuses
/// freed blocks only once the journal is written. Slow. Nothing where the
/// system has no such call for one file system.
void sync_folder_file_system();

/// Gives back what allocate_blocks took past size (ftruncate), the file's
/// size once it came out shorter than allocated.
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
