#include "wave/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "wave/unnamed_file.h"

bool FileHandle::close() {
  const Native native = std::exchange(native_, kNone);
  return native == kNone || ::close(static_cast<int>(native)) == 0;
}

namespace {

// Set-id and sticky bits mean nothing on a recording; they are never carried over.
constexpr unsigned kPermissionBits = 0777;
constexpr int kTemporaryNameAttempts = 100;

int descriptor(const FileHandle& file) { return static_cast<int>(file.get()); }

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The folder a name is in, with its closing slash: empty for the current one.
std::string folder_part(const char* name) {
  const std::string_view path = name;
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1));
}

// Hidden, beside the destination, and short whatever the destination's length.
std::string next_temporary_name(const std::string& folder) {
  static const std::string prefix = ".wavwrap-" + std::to_string(::getpid()) + "-";
  static std::atomic<unsigned> counter{0};
  return folder + prefix + std::to_string(counter++) + ".tmp";
}

FileHandle create_named_file(const std::string& folder, unsigned permission_bits, std::string& name) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = next_temporary_name(folder);
    FileHandle file{::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permission_bits)};
    if (file.is_open() || errno != EEXIST) return file;
  }
  return FileHandle{};
}

bool give_temporary_name(const FileHandle& unnamed, const char* destination_name, std::string& name) {
  const std::string folder = folder_part(destination_name);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = next_temporary_name(folder);
    if (name_unnamed_file(unnamed, name.c_str())) return true;
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

// The replaced file's owner where the process may give it; its group at least.
void take_owner_of(const FileHandle& file, const struct stat& replaced) {
  if (::fchown(descriptor(file), replaced.st_uid, replaced.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(descriptor(file), static_cast<uid_t>(-1), replaced.st_gid);
  }
}

// A file that replaces another takes on its permission bits and owner, and
// holds it open, so that freeing it falls to whoever closes the new file.
bool take_on_replaced_file(UnseenFile& unseen, const struct stat& created, const struct stat& replaced,
                           const char* destination_name) {
  // The umask shaped the new file's bits; the replaced file's are the ones to keep.
  const unsigned permission_bits = replaced.st_mode & kPermissionBits;
  if ((created.st_mode & kPermissionBits) != permission_bits &&
      ::fchmod(descriptor(unseen.file), permission_bits) != 0) {
    return false;
  }
  if (created.st_uid != replaced.st_uid || created.st_gid != replaced.st_gid) take_owner_of(unseen.file, replaced);
  unseen.replaced = hold_file(destination_name);
  return true;
}

// For a file made without looking its name up: what the name now has.
bool take_on_what_the_name_has(UnseenFile& unseen, const char* destination_name) {
  struct stat replaced {};
  struct stat created {};
  if (::lstat(destination_name, &replaced) != 0 || !S_ISREG(replaced.st_mode)) return true;
  return ::fstat(descriptor(unseen.file), &created) == 0 &&
         take_on_replaced_file(unseen, created, replaced, destination_name);
}

}  // namespace

NameStatus look_up_name(const char* name) {
  NameStatus status;
  struct stat entry {};
  if (::lstat(name, &entry) != 0) {
    status.can_be_looked_up = errno == ENOENT;
    return status;
  }
  status.exists = true;
  status.is_directory = S_ISDIR(entry.st_mode);
  status.entry = identity_of(entry);
  struct stat target {};
  if (!S_ISLNK(entry.st_mode)) {
    status.target = status.entry;
  } else if (::stat(name, &target) == 0) {
    status.target = identity_of(target);
  }
  return status;
}

bool open_source_file(const char* name, SourceFile& source) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  source.file = FileHandle{::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat status {};
  if (!source.file.is_open() || ::fstat(descriptor(source.file), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  source.size = static_cast<std::uint64_t>(status.st_size);
  source.permission_bits = status.st_mode & kPermissionBits;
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

bool create_unseen_file(const char* destination_name, unsigned source_permission_bits, UnseenFile& unseen,
                        UnseenKind kind, NameLookup lookup) {
  struct stat replaced {};
  unseen.name_looked_up = lookup == NameLookup::kNow;
  unseen.replaces_entry = unseen.name_looked_up && ::lstat(destination_name, &replaced) == 0;
  const bool replaces_file = unseen.replaces_entry && S_ISREG(replaced.st_mode);
  const unsigned permission_bits = (replaces_file ? replaced.st_mode : source_permission_bits) & kPermissionBits;

  // In the destination's own folder, so that the name can be given without a copy.
  const std::string folder = folder_part(destination_name);
  unseen.temporary_name.clear();
  unseen.file = create_unnamed_file(folder.empty() ? "." : folder.c_str(), permission_bits);
  if (!unseen.file.is_open() && kind == UnseenKind::kAny) {
    unseen.file = create_named_file(folder, permission_bits, unseen.temporary_name);
  }
  struct stat created {};
  if (!unseen.file.is_open() || ::fstat(descriptor(unseen.file), &created) != 0) {
    discard_unseen_file(unseen);
    return false;
  }
  unseen.identity = identity_of(created);
  if (replaces_file && !take_on_replaced_file(unseen, created, replaced, destination_name)) {
    discard_unseen_file(unseen);
    return false;
  }
  return true;
}

bool finish_unseen_file(UnseenFile& unseen) {
  // A file made under its hidden name is really closed at the commit.
  if (!unseen.temporary_name.empty()) return true;
  // An unnamed one stays open to be named, so a closed duplicate reports what closing would.
  if (closing_reports_nothing(unseen.file, unseen.identity.device) || ::close(::dup(descriptor(unseen.file))) == 0) {
    return true;
  }
  discard_unseen_file(unseen);
  return false;
}

CommitResult commit_unseen_file(UnseenFile& unseen, const char* destination_name) {
  const bool unnamed = unseen.temporary_name.empty();
  if (unnamed) {
    // A name nothing has yet is linked in one step; one that exists is replaced by rename.
    if (commit_to_free_name(unseen, destination_name)) return CommitResult::kCommitted;
    if ((!unseen.replaces_entry && errno != EEXIST) ||
        !give_temporary_name(unseen.file, destination_name, unseen.temporary_name)) {
      discard_unseen_file(unseen);
      return CommitResult::kNameRefused;
    }
  }
  if (!unseen.name_looked_up && !take_on_what_the_name_has(unseen, destination_name)) {
    discard_unseen_file(unseen);
    return CommitResult::kNameRefused;
  }
  // A file made under its hidden name is closed for real first: that close has the last word.
  if (!unnamed && !unseen.file.close()) {
    discard_unseen_file(unseen);
    return CommitResult::kWriteFailed;
  }
  if (::rename(unseen.temporary_name.c_str(), destination_name) != 0) {
    discard_unseen_file(unseen);
    return CommitResult::kNameRefused;
  }
  unseen.temporary_name.clear();
  return CommitResult::kCommitted;
}

bool commit_to_free_name(UnseenFile& unseen, const char* destination_name) {
  // The link fails on any entry, so nothing needs looking up first.
  return unseen.temporary_name.empty() && !unseen.replaces_entry && name_unnamed_file(unseen.file, destination_name);
}

void discard_unseen_file(UnseenFile& unseen) {
  unseen.file.close();
  unseen.replaced.close();
  if (!unseen.temporary_name.empty()) ::unlink(unseen.temporary_name.c_str());
  unseen.temporary_name.clear();
}
