#include "files/file_system_unix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

#include "files/file_system.h"

// What only Linux has: unnamed files (O_TMPFILE, linkat), splice through a
// pipe, fallocate, O_PATH, and statfs's word on a file system's kind.

namespace {

// The name under /proc of one of the process's own descriptors.
constexpr std::size_t kDescriptorFolderSize = sizeof "/proc/self/fd/" - 1;

std::array<char, 32> path_through_proc(int fd) {
  std::array<char, 32> path;  // "/proc/self/fd/" and any descriptor number
  (void)std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  return path;
}

// /proc/self/fd is held where descriptors are plenty: a reopen relative to it
// skips the lookup of /proc/self, as dear as the open (6% of a one-at-a-time
// run of 20,000 tiny files). Plenty is three times what eight workers hold
// while converting (eight a thread); the files ahead take what is left.
constexpr rlim_t kDescriptorsToHoldOneMore = 256;

bool link_through_proc(int fd, const char* name) {
  const std::array<char, 32> path = path_through_proc(fd);
  return ::linkat(AT_FDCWD, path.data(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

NamingResult naming_result(bool linked) {
  if (linked) return NamingResult::kNamed;
  return errno == EEXIST ? NamingResult::kNameTaken : NamingResult::kFailed;
}

// Used only when the kernel stops writing.
constexpr std::size_t kDrainChunk = 64 << 10;

// As large as an unprivileged pipe gets: data lands at byte 44, and each
// batch ends in a partly written page, which a large pipe makes rare
// (copy_file_range's own small pipe costs half as much again).
constexpr int kPipeCapacity = 1 << 20;

KernelPipe open_kernel_pipe() {
  std::unique_ptr<char[]> drain_buffer{new (std::nothrow) char[kDrainChunk]};
  int ends[2];
  if (!drain_buffer || ::pipe2(ends, O_CLOEXEC) != 0) return {};
  ::fcntl(ends[1], F_SETPIPE_SZ, kPipeCapacity);  // a smaller pipe still works, only slower
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  return {FileHandle{ends[0]}, FileHandle{ends[1]}, capacity > 0 ? static_cast<std::size_t>(capacity) : 0,
          std::move(drain_buffer)};
}

// What the source gave up, written the ordinary way where the kernel will not.
bool drain_pipe(const KernelPipe& pipe, std::size_t pending, const FileHandle& destination, std::uint64_t& offset) {
  char* const chunk = pipe.drain_buffer.get();
  while (pending > 0) {
    const ssize_t count = ::read(descriptor(pipe.read_end), chunk, std::min(kDrainChunk, pending));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    if (!write_all_at(destination, chunk, static_cast<std::size_t>(count), offset)) return false;
    pending -= static_cast<std::size_t>(count);
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}

}  // namespace

FolderFacts::FolderFacts() {
  const FileHandle folder{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  struct stat status {};
  struct statfs kind {};
  if (folder.is_open() && ::fstat(descriptor(folder), &status) == 0 && ::fstatfs(descriptor(folder), &kind) == 0) {
    device = static_cast<std::uint64_t>(status.st_dev);
    const auto type = static_cast<long>(kind.f_type);
    in_memory = type == TMPFS_MAGIC || type == RAMFS_MAGIC;
    // Network and user-space file systems flush on close; these never do.
    close_reports_nothing = type == TMPFS_MAGIC || type == EXT4_SUPER_MAGIC /* ext2, ext3 */ || type == XFS_SUPER_MAGIC;
  }
  proc_mounted = ::access("/proc/self/fd", X_OK) == 0;
  // Tried once, so that a folder without them (vfat, exFAT, NFS) pays no
  // call that always fails; no room or no right leaves them tried.
  if (proc_mounted) {
    const FileHandle unnamed{::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)};
    unnamed_files = unnamed.is_open() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL);
  }
  // Linking by descriptor skips a lookup through /proc, where the process
  // may: the link to a name that exists fails with EEXIST where it may, ENOENT else.
  links_directly =
      folder.is_open() && ::linkat(descriptor(folder), "", AT_FDCWD, ".", AT_EMPTY_PATH) != 0 && errno == EEXIST;
  rlimit limit{};
  if (proc_mounted && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= kDescriptorsToHoldOneMore) {
    descriptor_folder = FileHandle{::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC)};
  }
}

FileHandle create_unnamed_file(const FolderFacts& facts, const std::string& folder, unsigned permission_bits) {
  if (!facts.proc_mounted || (folder.empty() && !facts.unnamed_files)) return FileHandle{};
  return FileHandle{::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, permission_bits)};
}

NamingResult name_unnamed_file(const FolderFacts& facts, const FileHandle& file, const char* name) {
  const int fd = descriptor(file);
  if (facts.links_directly) return naming_result(::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0);
  return naming_result(link_through_proc(fd, name));
}

FileHandle open_known_regular_file(const FolderFacts& facts, const char* name, bool links_followed,
                                   struct stat& status) {
  const FileHandle looked{::open(name, O_PATH | O_CLOEXEC | (links_followed ? 0 : O_NOFOLLOW))};
  if (!looked.is_open() || ::fstat(descriptor(looked), &status) != 0) return FileHandle{};
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;  // no call failed on a file of another kind
    return FileHandle{};
  }
  const std::array<char, 32> path = path_through_proc(descriptor(looked));
  if (!facts.descriptor_folder.is_open()) return FileHandle{::open(path.data(), O_RDONLY | O_CLOEXEC)};
  return FileHandle{
      ::openat(descriptor(facts.descriptor_folder), path.data() + kDescriptorFolderSize, O_RDONLY | O_CLOEXEC)};
}

FileHandle open_path_only(const char* name) { return FileHandle{::open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC)}; }

KernelCopy copy_in_kernel(KernelPipe& pipe, const FileHandle& source, const FileHandle& destination,
                          std::uint64_t offset, std::uint64_t limit, const CopyCounter& count) {
  if (!pipe.read_end.is_open()) pipe = open_kernel_pipe();
  KernelCopy copy;
  while (pipe.capacity > 0 && copy.count < limit) {
    const std::size_t wanted = std::min<std::uint64_t>(pipe.capacity, limit - copy.count);
    const ssize_t taken = ::splice(descriptor(source), nullptr, descriptor(pipe.write_end), nullptr, wanted, 0);
    if (taken <= 0) break;
    auto pending = static_cast<std::size_t>(taken);
    while (pending > 0) {
      auto position = static_cast<loff_t>(offset + copy.count);
      const ssize_t given =
          ::splice(descriptor(pipe.read_end), nullptr, descriptor(destination), &position, pending, 0);
      if (given <= 0) {
        std::uint64_t end = offset + copy.count;
        copy.write_failed = !drain_pipe(pipe, pending, destination, end);
        copy.count = end - offset;
        // Whatever a failed drain left in the pipe must not reach the next
        // file; the drain's error is what the caller judges.
        if (copy.write_failed) {
          const int failure = errno;
          pipe = open_kernel_pipe();
          errno = failure;
        }
        return copy;
      }
      pending -= static_cast<std::size_t>(given);
      copy.count += static_cast<std::uint64_t>(given);
    }
    if (count) count(static_cast<std::uint64_t>(taken));
    // Short: most likely the end, which the caller's next read confirms.
    if (static_cast<std::size_t>(taken) < wanted) break;
  }
  return copy;
}

bool allocate_blocks(const UnseenFile& unseen, std::uint64_t size) {
  // Memory has no blocks to interleave: asking for them there only costs.
  if (unseen.facts->in_memory && unseen.facts->is_folder_device(unseen.identity.device)) return true;
  if (::fallocate(descriptor(unseen.file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  return errno != ENOSPC && errno != EDQUOT;
}

// That file system's alone: another, stuck or slow, is none of the run's business.
void sync_folder_file_system() {
  const FileHandle folder{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.is_open()) (void)::syncfs(descriptor(folder));
}

bool flush_file_data(const FileHandle& file) { return ::fdatasync(descriptor(file)) == 0; }

bool folder_disk_may_turn() {
  struct stat folder {};
  return ::stat(".", &folder) == 0 && device_really_rotates("/sys", major(folder.st_dev), minor(folder.st_dev));
}

// A read that may not wait for the disk tells, for anyone who may read the file.
bool byte_in_memory(const FileHandle& file, std::uint64_t offset) {
  char byte = 0;
  iovec vector{&byte, 1};
  return ::preadv2(descriptor(file), &vector, 1, static_cast<off_t>(offset), RWF_NOWAIT) == 1;
}

// Where it fails, the blocks stay reserved and the file is whole all the same.
void release_blocks_past(const FileHandle& file, std::uint64_t size) {
  [[maybe_unused]] const int cut = ::ftruncate(descriptor(file), static_cast<off_t>(size));
}
