#include "files/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_system_unix.h"
#include "files/temporary_name.h"

bool FileHandle::close() {
  const Native native = std::exchange(native_, kNone);
  return native == kNone || ::close(static_cast<int>(native)) == 0;
}

namespace {

// Set-id and sticky bits are never carried over to a new file.
constexpr unsigned kPermissionBits = 0777;

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// A destination is written where nobody sees it, and shown only whole:
//
//   O_TMPFILE, unnamed ──linkat──────────────────────────> the destination's name (nothing had it)
//        │                                                      ^
//        └─linkat─> hidden name ──close, rename (replaces)──────┘
//   hidden name (O_CREAT|O_EXCL, then flock; where no unnamed file can be made) ┘
//
// Every hidden name that exists is noted here, and comes into being only
// under the lock, which a stop takes for good: it waits for a file being
// made, and none is made after it. Never destroyed, as the process may end
// with the lock held.
struct HiddenTemporaries {
  std::mutex mutex;
  std::vector<std::string> names;
};

HiddenTemporaries& hidden_temporaries() {
  static auto* const hidden = new HiddenTemporaries;  // NOLINT(cppcoreguidelines-owning-memory): see above
  return *hidden;
}

void forget_hidden_temporary(const std::string& name) {
  HiddenTemporaries& hidden = hidden_temporaries();
  const std::lock_guard lock(hidden.mutex);
  std::erase(hidden.names, name);
}

// Held for as long as the file lives, so that no other run takes it for a leftover.
bool hold_lock_on(const FileHandle& file) { return ::flock(descriptor(file), LOCK_EX | LOCK_NB) == 0; }

template <typename Give>
bool take_hidden_name(const std::string& folder, UnseenFile& unseen, const Give& give) {
  HiddenTemporaries& hidden = hidden_temporaries();
  const std::lock_guard lock(hidden.mutex);
  hidden.names.reserve(hidden.names.size() + 1);
  std::string noted;
  std::optional<std::string> name = give_hidden_name(
      unseen.facts->hidden_names, folder, static_cast<std::uint64_t>(::getpid()), [&](const std::string& candidate) {
        noted = candidate;
        return give(candidate);
      });
  if (!name) return false;
  hidden.names.push_back(std::move(noted));
  unseen.temporary_name = std::move(*name);
  return true;
}

// Created, then locked, and given up for another name (EEXIST) where a
// sweep came between the two. So a hidden name is locked for as long as its
// maker lives, and a sweep may remove every unlocked one. Where the file
// system has no locks, a sweep cannot lock it either, and keeps it.
FileHandle create_locked_file(const std::string& name, unsigned permission_bits) {
  FileHandle file{::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permission_bits)};
  if (!file.is_open()) return file;
  const bool locked = hold_lock_on(file);
  if (!locked && errno != EWOULDBLOCK) return file;
  struct stat made {};
  struct stat named {};
  if (locked && ::fstat(descriptor(file), &made) == 0 && ::lstat(name.c_str(), &named) == 0 &&
      identity_of(made) == identity_of(named)) {
    return file;
  }
  errno = EEXIST;
  return FileHandle{};
}

FileHandle create_named_file(const std::string& folder, unsigned permission_bits, UnseenFile& unseen) {
  FileHandle file;
  (void)take_hidden_name(folder, unseen, [&file, permission_bits](const std::string& name) {
    file = create_locked_file(name, permission_bits);
    if (!file.is_open()) return errno == EEXIST ? NamingResult::kNameTaken : NamingResult::kFailed;
    return NamingResult::kNamed;
  });
  return file;
}

bool give_temporary_name(UnseenFile& unseen, const char* destination_name) {
  (void)hold_lock_on(unseen.file);  // before it has a name anyone can find
  return take_hidden_name(folder_part(destination_name, "/"), unseen, [&unseen](const std::string& name) {
    return name_unnamed_file(*unseen.facts, unseen.file, name.c_str());
  });
}

// Each changed only where the file was made otherwise: the bits first, while
// the process owns the file (root without CAP_FOWNER may not change another
// owner's), then the owner where the process may give it, the group at least.
bool give_access(const FileHandle& file, const struct stat& created, unsigned permission_bits,
                 const FileAccess& owner) {
  if ((created.st_mode & kPermissionBits) != permission_bits && ::fchmod(descriptor(file), permission_bits) != 0) {
    return false;
  }
  if ((created.st_uid != owner.owner || created.st_gid != owner.group) &&
      ::fchown(descriptor(file), owner.owner, owner.group) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(descriptor(file), static_cast<uid_t>(-1), owner.group);
  }
  return true;
}

// A file that replaces another takes on what of its access the source
// allows, and holds it open, so that freeing it falls to whoever closes this.
bool take_on_replaced_file(UnseenFile& unseen, const struct stat& created, const FileAccess& replaced,
                           const char* destination_name) {
  const FileAccess& source = unseen.source_access;
  // The replaced file's bits stay, but a private source stays private;
  // another owner's file planted at the name gets them no copy of it.
  const bool owner_is_the_sources = replaced.owner == source.owner && replaced.group == source.group;
  if (!give_access(unseen.file, created, replaced.permission_bits & source.permission_bits,
                   owner_is_the_sources ? replaced : unseen.access_as_new)) {
    return false;
  }
  unseen.replaced = open_path_only(destination_name);
  return true;
}

// What closing the unnamed file would report, from a duplicate, since it
// stays open to be named; without a descriptor to spare, fsync reports it.
bool closing_would_succeed(const FileHandle& file) {
  const int duplicate = ::dup(descriptor(file));
  if (duplicate < 0) return ::fsync(descriptor(file)) == 0;
  return ::close(duplicate) == 0;
}

// A file at the name made or changed since the file was made passes on its
// access now; one gone since leaves the file as a new one.
bool take_on_what_the_name_has_now(UnseenFile& unseen, const DestinationState& found, const char* destination_name) {
  const DestinationState& made_for = unseen.made_for;
  const bool same_as_made_for = holds_regular_file(made_for) && found.entry == made_for.entry &&
                                found.access.permission_bits == made_for.access.permission_bits &&
                                found.access.owner == made_for.access.owner &&
                                found.access.group == made_for.access.group;
  if (same_as_made_for || (!holds_regular_file(found) && !holds_regular_file(made_for))) return true;
  struct stat created {};
  if (::fstat(descriptor(unseen.file), &created) != 0) return false;
  if (holds_regular_file(found)) return take_on_replaced_file(unseen, created, found.access, destination_name);
  (void)unseen.replaced.close();
  return give_access(unseen.file, created, unseen.access_as_new.permission_bits, unseen.access_as_new);
}

}  // namespace

DestinationState look_up_destination(const char* name) {
  DestinationState state;
  struct stat entry {};
  if (::lstat(name, &entry) != 0) {
    state.known = errno == ENOENT ? DestinationState::Known::kNoEntry : DestinationState::Known::kUnusable;
    state.error = errno == ENOENT ? 0 : errno;
    return state;
  }
  state.known = DestinationState::Known::kEntry;
  state.is_directory = S_ISDIR(entry.st_mode);
  state.error = state.is_directory ? EISDIR : 0;
  state.is_regular_file = S_ISREG(entry.st_mode);
  state.entry = identity_of(entry);
  state.access = {entry.st_mode & kPermissionBits, entry.st_uid, entry.st_gid};
  struct stat target {};
  if (!S_ISLNK(entry.st_mode)) {
    state.target = state.entry;
  } else if (::stat(name, &target) == 0) {
    state.target = identity_of(target);
  }
  return state;
}

// Opened without waiting for a writer, should a FIFO have been swapped in,
// and refused unless regular.
FileHandle open_if_regular(const char* name, bool links_followed, struct stat& status) {
  FileHandle file{::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links_followed ? 0 : O_NOFOLLOW))};
  if (!file.is_open() || ::fstat(descriptor(file), &status) != 0) return FileHandle{};
  if (S_ISREG(status.st_mode)) return file;
  errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;  // no call failed on a file of another kind
  return FileHandle{};
}

// Looked at by name first, so that a FIFO or a device is opened only if
// swapped in since.
FileHandle open_regular_file_by_name(const char* name, bool links_followed, struct stat& status) {
  if ((links_followed ? ::stat(name, &status) : ::lstat(name, &status)) != 0) return FileHandle{};
  if (S_ISREG(status.st_mode)) return open_if_regular(name, links_followed, status);
  errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  return FileHandle{};
}

bool open_source_file(const FolderFacts& facts, const char* name, SourceLinks links, bool listed_regular,
                      SourceFile& source) {
  const bool followed = links == SourceLinks::kFollowed;
  struct stat status {};
  if (listed_regular) {
    // The listing's word is the look: a file swapped since is refused as after one.
    source.file = open_if_regular(name, followed, status);
    // A lease being broken (a Samba oplock, an NFS delegation) refuses an
    // open that may not wait, where the look and the reopen wait for it.
    if (!source.file.is_open() && errno == EWOULDBLOCK && facts.proc_mounted) {
      source.file = open_known_regular_file(facts, name, followed, status);
    }
  } else {
    if (facts.proc_mounted) source.file = open_known_regular_file(facts, name, followed, status);
    // Without /proc, or one descriptor short of the look and the reopen,
    // looked at by name, as other Unix do.
    if (!facts.proc_mounted || (!source.file.is_open() && (errno == EMFILE || errno == ENFILE))) {
      source.file = open_regular_file_by_name(name, followed, status);
    }
  }
  if (!source.file.is_open()) return false;
  source.size = static_cast<std::uint64_t>(status.st_size);
  source.access = {status.st_mode & kPermissionBits, status.st_uid, status.st_gid};
  return true;
}

std::int64_t read_some(const FileHandle& file, std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(descriptor(file), buffer.data(), buffer.size());
    if (count >= 0 || errno != EINTR) return count;
  }
}

bool write_all_at(const FileHandle& file, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(descriptor(file), data, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    const auto count = static_cast<std::size_t>(written);
    data += count;
    size -= count;
    offset += count;
  }
  return true;
}

bool create_unseen_file(const FolderFacts& facts, const char* destination_name, const FileAccess& source_access,
                        const DestinationState& destination, UnseenFile& unseen) {
  const bool replaces_file = holds_regular_file(destination);
  // Made as a new file first, whose bits hold if what it replaces goes.
  const unsigned permission_bits = source_access.permission_bits & kPermissionBits;
  unseen.facts = &facts;
  unseen.made_for = destination;
  unseen.source_access = source_access;

  const std::string folder = folder_part(destination_name, "/");
  unseen.temporary_name.clear();
  unseen.file = create_unnamed_file(facts, folder, permission_bits);
  if (!unseen.file.is_open()) unseen.file = create_named_file(folder, permission_bits, unseen);
  struct stat created {};
  if (!unseen.file.is_open() || ::fstat(descriptor(unseen.file), &created) != 0) return discarded(unseen, false);
  unseen.identity = identity_of(created);
  unseen.access_as_new = {created.st_mode & kPermissionBits, created.st_uid, created.st_gid};
  if (replaces_file && !take_on_replaced_file(unseen, created, destination.access, destination_name)) {
    return discarded(unseen, false);
  }
  return true;
}

bool finish_unseen_file(UnseenFile& unseen) {
  if (flushed_when_finished(unseen) && !flush_file_data(unseen.file)) return discarded(unseen, false);
  // A file made under its hidden name is really closed at the commit.
  if (!unseen.temporary_name.empty()) return true;
  const FolderFacts& facts = *unseen.facts;
  if ((facts.close_reports_nothing && facts.is_folder_device(unseen.identity.device)) ||
      closing_would_succeed(unseen.file)) {
    return true;
  }
  return discarded(unseen, false);
}

CommitResult link_unseen_file(UnseenFile& unseen, const char* destination_name) {
  if (!unseen.temporary_name.empty()) return CommitResult::kNotLinked;
  switch (name_unnamed_file(*unseen.facts, unseen.file, destination_name)) {
    case NamingResult::kNamed:
      return CommitResult::kCommitted;
    case NamingResult::kNameTaken:
      return CommitResult::kNotLinked;
    case NamingResult::kFailed:
      break;
  }
  return discarded(unseen, CommitResult::kNameRefused);  // the same link after a lookup would fail alike
}

CommitResult replace_with_unseen_file(UnseenFile& unseen, const char* destination_name, const DestinationState& found) {
  const bool unnamed = unseen.temporary_name.empty();
  if (!take_on_what_the_name_has_now(unseen, found, destination_name)) {
    return discarded(unseen, CommitResult::kNameRefused);
  }
  if (unnamed) {
    // A name nothing had is linked; one taken, even since, replaced by rename.
    const NamingResult named = found.known == DestinationState::Known::kNoEntry
                                   ? name_unnamed_file(*unseen.facts, unseen.file, destination_name)
                                   : NamingResult::kNameTaken;
    if (named == NamingResult::kNamed) return CommitResult::kCommitted;
    if (named == NamingResult::kFailed || !give_temporary_name(unseen, destination_name)) {
      return discarded(unseen, CommitResult::kNameRefused);
    }
  }
  // A power cut after a rename that replaces must not leave the name empty.
  const bool replaces = unnamed || found.known != DestinationState::Known::kNoEntry;
  if (replaces && !flushed_when_finished(unseen) && !flush_file_data(unseen.file)) {
    return discarded(unseen, CommitResult::kWriteFailed);
  }
  // Closed for real first, which has the last word on what was written; a
  // duplicate keeps its flock until the rename, so that no sweep takes it.
  FileHandle lock_kept;
  if (!unnamed) {
    lock_kept = FileHandle{::dup(descriptor(unseen.file))};
    const bool written = lock_kept.is_open() ? unseen.file.close() : ::fsync(descriptor(unseen.file)) == 0;
    if (!written) return discarded(unseen, CommitResult::kWriteFailed);
  }
  if (::rename(unseen.temporary_name.c_str(), destination_name) != 0) {
    return discarded(unseen, CommitResult::kNameRefused);
  }
  forget_hidden_temporary(unseen.temporary_name);
  unseen.temporary_name.clear();
  return CommitResult::kCommitted;
}

void discard_unseen_file(UnseenFile& unseen) {
  const int failure = errno;  // the caller has yet to judge it
  (void)unseen.file.close();  // nothing of it is kept, so nothing it says counts
  (void)unseen.replaced.close();
  // Forgotten only once gone: a stop in between unlinks it again, to no harm.
  if (!unseen.temporary_name.empty()) {
    ::unlink(unseen.temporary_name.c_str());
    forget_hidden_temporary(unseen.temporary_name);
  }
  unseen.temporary_name.clear();
  errno = failure;
}

bool source_small_or_in_memory(const char* source_name, std::uint64_t small_size) {
  // Looked at first: a FIFO or a device is never opened, nor a small source.
  struct stat status {};
  if (::stat(source_name, &status) != 0 || !S_ISREG(status.st_mode)) return true;  // it fails at its turn
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size <= small_size) return true;
  const FileHandle source{::open(source_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (!source.is_open()) return true;
  // Its start, middle and end stand for the whole.
  for (const std::uint64_t offset : {std::uint64_t{0}, size / 2, size - 1}) {
    if (!byte_in_memory(source, offset)) return false;
  }
  return true;
}

std::optional<FolderRoom> folder_room() {
  struct statvfs folder {};
  if (::statvfs(".", &folder) != 0) return std::nullopt;
  // The fundamental block size; f_bavail leaves out what is kept for root.
  const std::uint64_t block = folder.f_frsize > 0 ? folder.f_frsize : folder.f_bsize;
  return FolderRoom{std::uint64_t{folder.f_bavail} * block, std::uint64_t{folder.f_blocks - folder.f_bfree} * block,
                    block};
}

std::uint64_t size_without_opening(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
}

FailureCause failure_cause() {
  constexpr int kNoRoom[] = {ENOSPC, EDQUOT};
  constexpr int kPassing[] = {ENOMEM, EMFILE,  ENFILE, EAGAIN /* EWOULDBLOCK too */, EBUSY, ETXTBSY,
                              ENOLCK, EDEADLK, EINTR};
  if (std::ranges::find(kNoRoom, errno) != std::end(kNoRoom)) return FailureCause::kNoRoom;
  if (std::ranges::find(kPassing, errno) != std::end(kPassing)) return FailureCause::kMayPass;
  return FailureCause::kOwn;
}

int last_error() { return errno; }

void remove_hidden_temporaries() {
  HiddenTemporaries& hidden = hidden_temporaries();
  hidden.mutex.lock();  // never given back: the process ends with it held
  for (const std::string& name : hidden.names) (void)::unlink(name.c_str());
}

bool remove_leftover_temporary(const char* name, std::uint64_t /*maker*/, std::span<const std::string_view> starts) {
  // Opening a device or a FIFO can do things: looked at first.
  struct stat entry {};
  if (::lstat(name, &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
  // A file its maker made write-only opens for writing alone, and locks all the same.
  FileHandle file{::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  const bool readable = file.is_open();
  if (!readable && errno == EACCES) file = FileHandle{::open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat status {};
  if (!file.is_open() || ::fstat(descriptor(file), &status) != 0 || identity_of(status) != identity_of(entry)) {
    return false;
  }
  // A file shorter than a start may be one cut short.
  std::array<char, 16> start{};
  const std::size_t start_size = starts.empty() ? 0 : std::min(starts.front().size(), start.size());
  const ssize_t count = readable ? ::pread(descriptor(file), start.data(), start_size, 0) : 0;
  const std::string_view head(start.data(), count > 0 ? static_cast<std::size_t>(count) : 0);
  const bool could_be_ours = head.size() < start_size || std::find(starts.begin(), starts.end(), head) != starts.end();
  // A live maker holds the lock; one that has not locked it yet gives the
  // name up on finding it locked or gone.
  return could_be_ours && hold_lock_on(file) && ::unlink(name) == 0;
}
