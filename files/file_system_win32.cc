#include "files/file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "files/temporary_name.h"
#include "files/wide_name_win32.h"

bool FileHandle::close() {
  const Native native = std::exchange(native_, kNone);
  return native == kNone || ::CloseHandle(reinterpret_cast<HANDLE>(native)) != 0;
}

namespace {

// Anyone may read, write, rename or delete a file while the run has it open,
// as the run's own files expect of others.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a replaced file passes on to the file that replaces it, as its
// permission bits do on Unix; a read-only one is never replaced.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// One call moves at most this much; the loops do the rest.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

HANDLE handle_of(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.get()); }

// INVALID_HANDLE_VALUE is -1, FileHandle's own "not open".
FileHandle own(HANDLE handle) { return FileHandle{reinterpret_cast<FileHandle::Native>(handle)}; }

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// Opened to be looked at only: neither read nor written; a link itself, or what it leads to.
FileHandle open_to_look_at(const char* name, bool follow_links) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return own(::CreateFileW(path_of_name(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags,
                           nullptr));
}

// A disk file's own information; false for a device (CON, NUL) or a pipe.
bool disk_file_information(const FileHandle& file, BY_HANDLE_FILE_INFORMATION& information) {
  if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
    ::SetLastError(ERROR_BAD_FILE_TYPE);  // a device or a pipe: the refusal's own error
    return false;
  }
  return ::GetFileInformationByHandle(handle_of(file), &information) != 0;
}

bool process_lives(std::uint64_t process) {
  if (process > 0xFFFFFFFFu) return true;  // no process of such a number: nothing to decide on, so kept
  const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  ::CloseHandle(handle);
  return running;
}

// Held by every call that makes, names, reads or writes a file (none calls
// another that holds it), and taken for good by a stop: the process ends with
// every hidden file marked for deletion, and with no thread inside a file
// call, where ending it can hang (as under wine). Never destroyed.
std::shared_mutex& file_calls() {
  static auto* const files = new std::shared_mutex;  // NOLINT(cppcoreguidelines-owning-memory): see above
  return *files;
}

bool mark_for_deletion(const FileHandle& file, bool delete_on_close) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(delete_on_close)};
  return ::SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool flush_file_data(const FileHandle& file) {
  const std::shared_lock in_flight(file_calls());
  return ::FlushFileBuffers(handle_of(file)) != 0;
}

}  // namespace

DestinationState look_up_destination(const char* name) {
  DestinationState state;
  // Made by its full path, CON.WAV or "b.WAV." would be a file no Windows
  // program can open or delete by its name.
  if (!windows_can_hold_name(name)) {
    state.known = DestinationState::Known::kUnusable;
    state.error = ERROR_INVALID_NAME;
    return state;
  }
  const FileHandle entry = open_to_look_at(name, false);
  if (!entry.is_open()) {
    const DWORD error = ::GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    state.known = missing ? DestinationState::Known::kNoEntry : DestinationState::Known::kUnusable;
    state.error = missing ? 0 : static_cast<int>(error);
    return state;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!disk_file_information(entry, information)) {
    state.known = DestinationState::Known::kUnusable;  // a device name: nothing a file can replace
    state.error = static_cast<int>(::GetLastError());
    return state;
  }
  state.known = DestinationState::Known::kEntry;
  state.is_directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  state.is_regular_file = !state.is_directory && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  state.entry = identity_of(information);
  state.access.attributes = information.dwFileAttributes & kKeptAttributes;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    state.target = state.entry;
  } else if (const FileHandle target = open_to_look_at(name, true);
             target.is_open() && disk_file_information(target, information)) {
    state.target = identity_of(information);
  }
  return state;
}

// Nothing here needs to know a file system's kind.
FolderFacts::FolderFacts() = default;

bool open_source_file(const FolderFacts& /*facts*/, const char* name, SourceLinks /*links*/, bool /*listed_regular*/,
                      SourceFile& source) {
  const std::shared_lock in_flight(file_calls());
  // Without backup semantics a folder does not open; nor may a device or pipe pass.
  source.file = own(::CreateFileW(path_of_name(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  LARGE_INTEGER size;
  if (!source.file.is_open() || !disk_file_information(source.file, information) ||
      !::GetFileSizeEx(handle_of(source.file), &size)) {
    return false;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::SetLastError(ERROR_DIRECTORY);  // no call failed: the refusal's own error
    return false;
  }
  source.size = static_cast<std::uint64_t>(size.QuadPart);
  source.access = {};  // Windows files take their folder's access rules
  return true;
}

std::int64_t read_some(const FileHandle& file, std::span<char> buffer) {
  const std::shared_lock in_flight(file_calls());
  DWORD count = 0;
  const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kLargestTransfer));
  if (!::ReadFile(handle_of(file), buffer.data(), wanted, &count, nullptr)) return -1;
  return count;
}

bool write_all_at(const FileHandle& file, const char* data, std::size_t size, std::uint64_t offset) {
  const std::shared_lock in_flight(file_calls());
  while (size > 0) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    const auto wanted = static_cast<DWORD>(std::min(size, kLargestTransfer));
    if (!::WriteFile(handle_of(file), data, wanted, &written, &position) || written == 0) return false;
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

bool create_unseen_file(const FolderFacts& facts, const char* destination_name, const FileAccess& /*source_access*/,
                        const DestinationState& destination, UnseenFile& unseen) {
  unseen.facts = &facts;
  unseen.made_for = destination;
  const std::string folder = folder_part(destination_name, "/\\");
  const std::shared_lock until_marked(file_calls());
  std::optional<std::string> name =
      give_hidden_name(facts.hidden_names, folder, ::GetCurrentProcessId(), [&unseen](const std::string& candidate) {
        unseen.file = own(::CreateFileW(path_of_name(candidate).c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (unseen.file.is_open()) return NamingResult::kNamed;
        return ::GetLastError() == ERROR_FILE_EXISTS ? NamingResult::kNameTaken : NamingResult::kFailed;
      });
  // A name tried and found taken is somebody else's: never one to delete.
  unseen.temporary_name = name ? std::move(*name) : std::string();
  BY_HANDLE_FILE_INFORMATION information;
  // Marked for deletion until it is complete: a run killed meanwhile leaves nothing.
  if (!unseen.file.is_open() || !mark_for_deletion(unseen.file, true) ||
      !::GetFileInformationByHandle(handle_of(unseen.file), &information)) {
    return discarded(unseen, false);
  }
  unseen.identity = identity_of(information);
  return true;
}

// A failed write is reported at the write here.
bool finish_unseen_file(UnseenFile& unseen) {
  if (flushed_when_finished(unseen) && !flush_file_data(unseen.file)) return discarded(unseen, false);
  return true;
}

// The temporary is hidden while it is written; it takes its name as a plain
// file, or with the attributes of the file it replaces.
bool give_final_attributes(const FileHandle& file, const DestinationState& found) {
  FILE_BASIC_INFO basic{};  // times left as they are
  basic.FileAttributes =
      holds_regular_file(found) && found.access.attributes != 0 ? found.access.attributes : FILE_ATTRIBUTE_ARCHIVE;
  return ::SetFileInformationByHandle(handle_of(file), FileBasicInfo, &basic, sizeof basic) != 0;
}

// Every file here has a hidden name, and takes its own by a move that replaces.
CommitResult link_unseen_file(UnseenFile& /*unseen*/, const char* /*destination_name*/) {
  return CommitResult::kNotLinked;
}

// Renames the open file in one step that replaces whatever has the name, a
// link included, never written through.
bool rename_open_file(const FileHandle& file, const std::wstring& path) {
  const std::size_t name_bytes = path.size() * sizeof(wchar_t);
  std::vector<unsigned char> room(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(path.begin(), path.end(), rename->FileName);
  return ::SetFileInformationByHandle(handle_of(file), FileRenameInfo, rename, static_cast<DWORD>(room.size())) != 0;
}

// In this order, so that a kill leaves a hidden file marked to vanish, or
// the destination as it should be, but for the instant between unmarking and
// naming, which leaves a shown temporary for the next run to remove.
CommitResult replace_with_unseen_file(UnseenFile& unseen, const char* destination_name, const DestinationState& found) {
  const std::wstring destination = path_of_name(destination_name);
  // Replacing an entry, the file is on the disk before it takes the name.
  if (found.known != DestinationState::Known::kNoEntry && !flushed_when_finished(unseen) &&
      !flush_file_data(unseen.file)) {
    return discarded(unseen, CommitResult::kWriteFailed);
  }
  if (!give_final_attributes(unseen.file, found)) return discarded(unseen, CommitResult::kNameRefused);
  const std::shared_lock until_named(file_calls());
  if (!mark_for_deletion(unseen.file, false)) return discarded(unseen, CommitResult::kWriteFailed);
  if (!rename_open_file(unseen.file, destination)) return discarded(unseen, CommitResult::kNameRefused);
  unseen.temporary_name.clear();
  // Windows reports a failed write at the write: its close has nothing to add.
  (void)unseen.file.close();
  return CommitResult::kCommitted;
}

void remove_hidden_temporaries() {
  file_calls().lock();  // never given back: the process ends with it held
}

// A live run's temporary is marked for deletion, but in the instant of its
// commit: only its maker's being alive tells.
bool remove_leftover_temporary(const char* name, std::uint64_t maker, std::span<const std::string_view> /*starts*/) {
  return (maker == ::GetCurrentProcessId() || !process_lives(maker)) && ::DeleteFileW(path_of_name(name).c_str()) != 0;
}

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
  const FileHandle opened =
      own(::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!opened.is_open()) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  DWORD returned = 0;
  return ::DeviceIoControl(handle_of(opened), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty,
                           sizeof penalty, &returned, nullptr) &&
         returned >= sizeof penalty && penalty.IncursSeekPenalty;
}

// By size alone: no cheap call says what of a file is in memory here.
bool source_small_or_in_memory(const char* source_name, std::uint64_t small_size) {
  return size_without_opening(source_name) <= small_size;
}

std::optional<FolderRoom> folder_room() { return std::nullopt; }

std::uint64_t size_without_opening(const char* name) {
  WIN32_FILE_ATTRIBUTE_DATA file{};
  if (!::GetFileAttributesExW(path_of_name(name).c_str(), GetFileExInfoStandard, &file) ||
      (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return 0;
  }
  return (std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow;
}

FailureCause failure_cause() {
  const DWORD error = ::GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return FailureCause::kNoRoom;
  // A file another conversion dropped refuses every open until its last
  // handle closes (access denied, delete pending).
  constexpr DWORD kPassing[] = {ERROR_NOT_ENOUGH_QUOTA,  ERROR_NOT_ENOUGH_MEMORY,   ERROR_OUTOFMEMORY,
                                ERROR_COMMITMENT_LIMIT,  ERROR_NO_SYSTEM_RESOURCES, ERROR_TOO_MANY_OPEN_FILES,
                                ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION,      ERROR_ACCESS_DENIED,
                                ERROR_DELETE_PENDING};
  return std::ranges::find(kPassing, error) != std::end(kPassing) ? FailureCause::kMayPass : FailureCause::kOwn;
}

int last_error() { return static_cast<int>(::GetLastError()); }

void discard_unseen_file(UnseenFile& unseen) {
  const DWORD failure = ::GetLastError();  // the caller has yet to judge it
  (void)unseen.file.close();               // gone with its handle while still marked
  if (!unseen.temporary_name.empty()) ::DeleteFileW(path_of_name(unseen.temporary_name).c_str());
  unseen.temporary_name.clear();
  ::SetLastError(failure);
}

// The caller's buffer moves every byte here, the writes finding their blocks.
KernelCopy copy_in_kernel(KernelPipe& /*pipe*/, const FileHandle& /*source*/, const FileHandle& /*destination*/,
                          std::uint64_t /*offset*/, std::uint64_t /*limit*/, const CopyCounter& /*count*/) {
  return {};
}

bool allocate_blocks(const UnseenFile& /*unseen*/, std::uint64_t /*size*/) { return true; }

void release_blocks_past(const FileHandle& /*file*/, std::uint64_t /*size*/) {}

void sync_folder_file_system() {}
