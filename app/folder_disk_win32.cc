#include "app/folder_disk.h"

#include <windows.h>
#include <winioctl.h>

#include <string>

#include "files/file_handle.h"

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
