#include "files/file_system_unix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/file_system.h"

// What every other Unix does where Linux has calls of its own.

// Nothing here says what the folder's disk is, so it may be one that turns.
bool folder_disk_may_turn() { return true; }

#if WAVWRAP_HAVE_MINCORE
namespace {

// Its address and its vector differ in type from system to system.
template <typename Address, typename Byte>
int ask_mincore(int (*ask)(Address, std::size_t, Byte*), void* start, std::size_t length, unsigned char* state) {
  return ask(static_cast<Address>(start), length, reinterpret_cast<Byte*>(state));
}

}  // namespace

// The byte's page mapped, never touched: only the system's word on it.
bool byte_in_memory(const FileHandle& file, std::uint64_t offset) {
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return false;
  const auto page = static_cast<std::uint64_t>(page_size);
  void* const mapped =
      ::mmap(nullptr, page, PROT_READ, MAP_SHARED, descriptor(file), static_cast<off_t>(offset / page * page));
  if (mapped == MAP_FAILED) return false;
  unsigned char state = 0;
  const bool in_memory = ask_mincore(::mincore, mapped, page, &state) == 0 && (state & 1) != 0;
  (void)::munmap(mapped, page);
  return in_memory;
}
#else
// No call here says what of a file is in memory.
bool byte_in_memory(const FileHandle& /*file*/, std::uint64_t /*offset*/) { return false; }
#endif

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

// Never called: /proc is Linux's alone, so sources are looked at by name first.
FileHandle open_known_regular_file(const FolderFacts& /*facts*/, const char* /*name*/, bool /*links_followed*/,
                                   struct stat& /*status*/) {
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

// One call moves at most this much; the loop does the rest. Counted, calls
// are smaller, so that the count moves even on a slow disk.
constexpr std::uint64_t kLargestCall = std::uint64_t{1} << 30;
constexpr std::uint64_t kLargestCountedCall = std::uint64_t{1} << 20;

}  // namespace

// Where the system copies between two files itself (FreeBSD, Linux), with no
// pipe to splice through. An error leaves the source where the copy stopped,
// so the caller's loop goes on from there and meets it again if it lasts.
KernelCopy copy_in_kernel(KernelPipe& /*pipe*/, const FileHandle& source, const FileHandle& destination,
                          std::uint64_t offset, std::uint64_t limit, const CopyCounter& count) {
  KernelCopy copy;
  auto position = static_cast<off_t>(offset);
  const std::uint64_t largest = count ? kLargestCountedCall : kLargestCall;
  while (copy.count < limit) {
    const auto wanted = static_cast<std::size_t>(std::min(limit - copy.count, largest));
    const ssize_t moved = ::copy_file_range(descriptor(source), nullptr, descriptor(destination), &position, wanted, 0);
    if (moved <= 0) break;
    copy.count += static_cast<std::uint64_t>(moved);
    if (count) count(static_cast<std::uint64_t>(moved));
  }
  return copy;
}
#else
// No copy between files here: the caller's buffer moves every byte.
KernelCopy copy_in_kernel(KernelPipe& /*pipe*/, const FileHandle& /*source*/, const FileHandle& /*destination*/,
                          std::uint64_t /*offset*/, std::uint64_t /*limit*/, const CopyCounter& /*count*/) {
  return {};
}
#endif

// Nothing is reserved here, so nothing is left to give back.
bool allocate_blocks(const UnseenFile& /*unseen*/, std::uint64_t /*size*/) { return true; }

void release_blocks_past(const FileHandle& /*file*/, std::uint64_t /*size*/) {}

// No call here writes out one file system alone: sync writes them all, and
// with them a journal that frees the blocks of files just removed.
void sync_folder_file_system() { ::sync(); }
