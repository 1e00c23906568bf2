#ifndef WAVWRAP_APP_PAGE_CACHE_H_
#define WAVWRAP_APP_PAGE_CACHE_H_

#include <cstdint>

#include "files/file_handle.h"

/// Whether the open file's byte at offset is in memory already, so that
/// reading it waits for no disk. False where the system cannot tell.
[[nodiscard]] bool byte_in_memory(const FileHandle& file, std::uint64_t offset);

#endif  // WAVWRAP_APP_PAGE_CACHE_H_
