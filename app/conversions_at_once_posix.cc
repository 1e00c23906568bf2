#include "app/conversions_at_once_facts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "files/file_handle.h"

// Every Unix build; the Linux one (WAVWRAP_LINUX_EXTRAS) asks sysfs and
// preadv2, the others what CMake found (WAVWRAP_HAVE_*).
#if WAVWRAP_LINUX_EXTRAS
#include <sys/sysmacros.h>
#include <sys/uio.h>

#include "app/disk_seeks_linux.h"
#endif

#if WAVWRAP_LINUX_EXTRAS || WAVWRAP_HAVE_SCHED_GETAFFINITY
unsigned usable_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const auto cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
  return cpus > 0 ? cpus : 1;
}
#else
// No affinity mask to ask here: every CPU the machine has.
unsigned usable_cpus() {
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 0 ? cpus : 1;
}
#endif

#if WAVWRAP_LINUX_EXTRAS
bool folder_disk_may_turn() {
  struct stat folder {};
  return ::stat(".", &folder) == 0 && device_really_rotates("/sys", major(folder.st_dev), minor(folder.st_dev));
}
#else
// Nothing here says what the folder's disk is, so it may be one that turns.
bool folder_disk_may_turn() { return true; }
#endif

namespace {

#if WAVWRAP_LINUX_EXTRAS
// A read that may not wait for the disk tells, for anyone who may read the file.
bool byte_in_memory(const FileHandle& file, std::uint64_t offset) {
  char byte = 0;
  iovec vector{&byte, 1};
  return ::preadv2(static_cast<int>(file.get()), &vector, 1, static_cast<off_t>(offset), RWF_NOWAIT) == 1;
}
#elif WAVWRAP_HAVE_MINCORE
// Its address and its vector differ in type from system to system.
template <typename Address, typename Byte>
int ask_mincore(int (*ask)(Address, std::size_t, Byte*), void* start, std::size_t length, unsigned char* state) {
  return ask(static_cast<Address>(start), length, reinterpret_cast<Byte*>(state));
}

// The byte's page mapped, never touched: only the system's word on it.
bool byte_in_memory(const FileHandle& file, std::uint64_t offset) {
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return false;
  const auto page = static_cast<std::uint64_t>(page_size);
  void* const mapped = ::mmap(nullptr, page, PROT_READ, MAP_SHARED, static_cast<int>(file.get()),
                              static_cast<off_t>(offset / page * page));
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

}  // namespace

bool source_small_or_in_memory(const char* source_name, std::uint64_t small_size) {
  // Looked at by name first: a FIFO or a device named like a source is never
  // opened, which can do things, and a small source needs no open at all.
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
