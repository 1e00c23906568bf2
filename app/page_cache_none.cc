#include "app/page_cache.h"

// No call here says what of a file is in memory.
bool byte_in_memory(const FileHandle& /*file*/, std::uint64_t /*offset*/) { return false; }
