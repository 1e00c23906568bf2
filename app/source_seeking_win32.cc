#include "app/source_seeking.h"

#include <windows.h>

#include <cstdint>

#include "app/source_sampling.h"
#include "files/wide_name_win32.h"

namespace {

// By size alone: no cheap call says what of a file is in memory here.
bool needs_no_seeking(const char* source_name) {
  WIN32_FILE_ATTRIBUTE_DATA source{};
  // One that cannot be looked at fails at its turn, reading nothing.
  if (!::GetFileAttributesExW(wide_of_name(source_name).c_str(), GetFileExInfoStandard, &source)) return true;
  const std::uint64_t size = (std::uint64_t{source.nFileSizeHigh} << 32) | source.nFileSizeLow;
  return size <= kReadAheadSize;
}

}  // namespace

bool sources_need_no_seeking(const std::vector<Conversion>& plan) {
  return holds_for_sampled_sources(plan, needs_no_seeking);
}
