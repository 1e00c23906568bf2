#include "app/page_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace {

// Its address and its vector differ in type from system to system.
template <typename Address, typename Byte>
int ask_mincore(int (*ask)(Address, std::size_t, Byte*), void* start, std::size_t length, unsigned char* state) {
  return ask(static_cast<Address>(start), length, reinterpret_cast<Byte*>(state));
}

// One page of the file mapped, never touched: only the system's word on it.
bool page_in_memory(int descriptor, std::uint64_t offset, std::uint64_t page_size) {
  const std::uint64_t start = offset / page_size * page_size;
  void* const mapped = ::mmap(nullptr, page_size, PROT_READ, MAP_SHARED, descriptor, static_cast<off_t>(start));
  if (mapped == MAP_FAILED) return false;
  unsigned char state = 0;
  const bool in_memory = ask_mincore(::mincore, mapped, page_size, &state) == 0 && (state & 1) != 0;
  (void)::munmap(mapped, page_size);
  return in_memory;
}

}  // namespace

bool file_in_memory(const FileHandle& file, std::uint64_t size) {
  if (size == 0) return true;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return false;
  for (const std::uint64_t offset : {std::uint64_t{0}, size / 2, size - 1}) {
    if (!page_in_memory(static_cast<int>(file.get()), offset, static_cast<std::uint64_t>(page_size))) return false;
  }
  return true;
}
