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

}  // namespace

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
