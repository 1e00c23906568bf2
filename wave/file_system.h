#ifndef WAVWRAP_WAVE_FILE_SYSTEM_H_
#define WAVWRAP_WAVE_FILE_SYSTEM_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "wave/file_handle.h"
#include "wave/file_identity.h"

/// What a name in the current folder is, looked at without opening it.
struct NameStatus {
  bool can_be_looked_up = true;  // false: too long, say, or behind something unreadable
  bool exists = false;
  bool is_directory = false;           // the entry itself, links not followed
  std::optional<FileIdentity> entry;   // the entry itself
  std::optional<FileIdentity> target;  // what the entry leads to through links
};

NameStatus look_up_name(const char* name);

/// A source opened for reading: only a regular file opens as one.
struct SourceFile {
  FileHandle file;
  std::uint64_t size = 0;
  unsigned permission_bits = 0;
};

/// False when the name does not open, or is no regular file (a folder, a FIFO, a device).
bool open_source_file(const char* name, SourceFile& source);

/// Reads up to buffer's size from the current position: the count, 0 at the end, -1 on failure.
std::int64_t read_some(const FileHandle& file, std::span<char> buffer);

/// Writes every byte at offset; false on failure (a full disk, a size limit).
bool write_all_at(const FileHandle& file, const char* data, std::size_t size, std::uint64_t offset);

/// A destination being written where nobody can see it: unnamed where the file
/// system allows, else under a hidden temporary name in the current folder.
struct UnseenFile {
  FileHandle file;
  std::string temporary_name;  // empty while the file has no name at all
  FileIdentity identity;
  bool replaces_entry = false;  // the destination name had an entry when the file was made
  bool name_looked_up = false;  // else whatever turns up at the name is found at the commit
  // The regular file it replaces, held open so that freeing it falls to
  // whoever closes this, not to the commit.
  FileHandle replaced;
};

enum class UnseenKind { kAny, kUnnamedOnly };

/// Whether destination_name is looked up as the file is made: it need not be
/// when the folder's listing had no such name.
enum class NameLookup { kNow, kAtCommit };

/// Creates the unseen file for destination_name: with the permission bits of the
/// regular file it will replace, or else source_permission_bits less the umask.
bool create_unseen_file(const char* destination_name, unsigned source_permission_bits, UnseenFile& unseen,
                        UnseenKind kind = UnseenKind::kAny, NameLookup lookup = NameLookup::kNow);

/// Once every byte is written: false (the file dropped) when the system reports
/// what closing the file would, a late write error, say.
bool finish_unseen_file(UnseenFile& unseen);

enum class CommitResult { kCommitted, kWriteFailed, kNameRefused };

/// Gives the finished file destination_name in one step, replacing whatever
/// entry had that name; on failure the file is gone and the name untouched.
/// The handles may stay open; closing them is the caller's to time.
CommitResult commit_unseen_file(UnseenFile& unseen, const char* destination_name);

/// Names a finished file destination_name when nothing has that name: false,
/// the file kept as it was, when something does or the name cannot be given,
/// and wherever only the full commit can name the file.
bool commit_to_free_name(UnseenFile& unseen, const char* destination_name);

/// Drops the file, leaving nothing behind.
void discard_unseen_file(UnseenFile& unseen);

#endif  // WAVWRAP_WAVE_FILE_SYSTEM_H_
