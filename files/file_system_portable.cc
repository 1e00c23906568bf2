#include "files/file_system_unix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/file_system.h"

// What every other Unix does where Linux has calls of its own.

// Nothing here tells a file system's kind, nor is any file named but by a rename.
FolderFacts::FolderFacts() = default;

// No unnamed files here: every destination starts under a hidden name.
FileHandle create_unnamed_file(const FolderFacts& /*facts*/, const std::string& /*folder*/,
                               unsigned /*permission_bits*/) {
  return FileHandle{};
}

NamingResult name_unnamed_file(const FolderFacts& /*facts*/, const FileHandle& /*file*/, const char* /*name*/) {
  return NamingResult::kFailed;
}

// Nothing opens a file here without reading rights: a replaced file is freed at the commit.
FileHandle open_path_only(const char* /*name*/) { return FileHandle{}; }

// No way here to open a file known to be regular: the caller looks by name first.
FileHandle open_known_regular_file(const FolderFacts& /*facts*/, const char* /*name*/, bool /*links_followed*/,
                                   struct stat& /*status*/, bool& is_regular) {
  is_regular = true;
  return FileHandle{};
}

// fdatasync is not in every Unix (macOS); fsync is. A file system that does
// not take F_FULLFSYNC says so, and gets fsync; any other error is the flush's.
bool flush_file_data(const FileHandle& file) {
#ifdef F_FULLFSYNC
  if (::fcntl(descriptor(file), F_FULLFSYNC) == 0) return true;
  if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY) return false;
#endif
  return ::fsync(descriptor(file)) == 0;
}

#if WAVWRAP_HAVE_COPY_FILE_RANGE
namespace {

// One call moves at most this much; the loop does the rest.
constexpr std::uint64_t kLargestCall = std::uint64_t{1} << 30;

}  // namespace

// Where the system copies between two files itself (FreeBSD, Linux), with no
// pipe to splice through. An error leaves the source where the copy stopped,
// so the caller's loop goes on from there and meets it again if it lasts.
KernelCopy copy_in_kernel(KernelPipe& /*pipe*/, const FileHandle& source, const FileHandle& destination,
                          std::uint64_t offset, std::uint64_t limit) {
  KernelCopy copy;
  auto position = static_cast<off_t>(offset);
  while (copy.count < limit) {
    const auto wanted = static_cast<std::size_t>(std::min(limit - copy.count, kLargestCall));
    const ssize_t moved = ::copy_file_range(descriptor(source), nullptr, descriptor(destination), &position, wanted, 0);
    if (moved <= 0) break;
    copy.count += static_cast<std::uint64_t>(moved);
  }
  return copy;
}
#else
// No copy between files here: the caller's buffer moves every byte.
KernelCopy copy_in_kernel(KernelPipe& /*pipe*/, const FileHandle& /*source*/, const FileHandle& /*destination*/,
                          std::uint64_t /*offset*/, std::uint64_t /*limit*/) {
  return {};
}
#endif

#if WAVWRAP_HAVE_POSIX_FALLOCATE
// Where the system reserves a file's blocks at once (FreeBSD, Linux). The file
// grows to size too, and is cut back where it comes out shorter. A file
// system that reserves nothing says so, and the writes find their blocks.
bool allocate_blocks(const UnseenFile& unseen, std::uint64_t size) {
  const int error = ::posix_fallocate(descriptor(unseen.file), 0, static_cast<off_t>(size));
  return error != ENOSPC && error != EDQUOT;
}

void release_blocks_past(const FileHandle& file, std::uint64_t size) {
  [[maybe_unused]] const int cut = ::ftruncate(descriptor(file), static_cast<off_t>(size));
}
#else
// Nothing is reserved here (macOS, OpenBSD), so nothing is left to give back.
bool allocate_blocks(const UnseenFile& /*unseen*/, std::uint64_t /*size*/) { return true; }

void release_blocks_past(const FileHandle& /*file*/, std::uint64_t /*size*/) {}
#endif

// No call here writes out one file system; the folder's own flush commits a
// journal's freed blocks as well on the file systems that keep one.
void sync_folder_file_system() {
  const FileHandle folder{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.is_open()) (void)::fsync(descriptor(folder));
}
