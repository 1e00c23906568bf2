#ifndef WAVWRAP_TESTS_PAGE_CACHE_EVICTION_H_
#define WAVWRAP_TESTS_PAGE_CACHE_EVICTION_H_

#include <string>

/// Drops the file at path from the page cache, so that reading it waits for
/// its disk again: written out first, as only clean pages leave.
void evict_from_page_cache(const std::string& path);

#endif  // WAVWRAP_TESTS_PAGE_CACHE_EVICTION_H_
