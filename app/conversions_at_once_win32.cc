#include "app/conversions_at_once.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "wave/file_handle.h"
#include "wave/wide_name_win32.h"

namespace {

// Past this, more threads add contention on the folder and nothing else.
constexpr unsigned kMostAtOnce = 8;

// Sources looked at, spread over the plan, to tell what the rest are like.
constexpr std::size_t kSampledSources = 8;

// A usual read-ahead: a source this small comes in one request, which the
// disk's queue puts in order with the others' wherever it lies.
constexpr std::uint64_t kReadAheadSize = 128 << 10;

// The system's own word on the volume the folder is on: a disk whose head
// must seek. Where it cannot tell, as for a network share, no.
bool folder_incurs_seek_penalty() {
  wchar_t volume[MAX_PATH];
  if (!::GetVolumePathNameW(L".", volume, MAX_PATH)) return false;
  std::wstring device = L"\\\\.\\" + std::wstring(volume);
  if (!device.empty() && device.back() == L'\\') device.pop_back();
  // INVALID_HANDLE_VALUE is FileHandle's own "not open".
  const FileHandle opened{reinterpret_cast<FileHandle::Native>(
      ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr))};
  if (!opened.is_open()) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  DWORD returned = 0;
  return ::DeviceIoControl(reinterpret_cast<HANDLE>(opened.get()), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                           &penalty, sizeof penalty, &returned, nullptr) &&
         returned >= sizeof penalty && penalty.IncursSeekPenalty;
}

bool sources_are_small(const std::vector<Conversion>& plan) {
  const std::size_t sampled = std::min(plan.size(), kSampledSources);
  for (std::size_t i = 0; i < sampled; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA source{};
    const std::wstring name = wide_of_name(plan[i * plan.size() / sampled].source_name);
    if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &source)) continue;
    const std::uint64_t size = (std::uint64_t{source.nFileSizeHigh} << 32) | source.nFileSizeLow;
    if (size > kReadAheadSize) return false;
  }
  return true;
}

}  // namespace

unsigned conversions_at_once(const std::vector<Conversion>& plan) {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  const auto cpus = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  if (cpus <= 1) return 1;
  // Streams read side by side from a turning disk make its head seek between them.
  if (folder_incurs_seek_penalty() && !sources_are_small(plan)) return 1;
  return std::min(cpus, kMostAtOnce);
}
