#include "app/conversions_at_once_facts.h"

#include <windows.h>
#include <winioctl.h>

#include <bit>
#include <cstdint>
#include <string>

#include "files/file_handle.h"
#include "files/wide_name_win32.h"

unsigned usable_cpus() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  const auto cpus = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  return cpus > 0 ? cpus : 1;
}

// The system's own word on the volume the folder is on: a disk whose head
// must seek. Where it cannot tell, as for a network share, no.
bool folder_disk_may_turn() {
  // The volume's own name (\\?\Volume{...}\), which a volume mounted in a
  // folder has too; without its closing backslash it opens as the device.
  wchar_t mount_point[MAX_PATH];
  wchar_t volume[MAX_PATH];
  if (!::GetVolumePathNameW(L".", mount_point, MAX_PATH) ||
      !::GetVolumeNameForVolumeMountPointW(mount_point, volume, MAX_PATH)) {
    return false;
  }
  std::wstring device = volume;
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

// By size alone: no cheap call says what of a file is in memory here.
bool source_small_or_in_memory(const char* source_name, std::uint64_t small_size) {
  WIN32_FILE_ATTRIBUTE_DATA source{};
  // One that cannot be looked at fails at its turn, reading nothing.
  if (!::GetFileAttributesExW(path_of_name(source_name).c_str(), GetFileExInfoStandard, &source)) return true;
  const std::uint64_t size = (std::uint64_t{source.nFileSizeHigh} << 32) | source.nFileSizeLow;
  return size <= small_size;
}
