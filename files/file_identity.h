#ifndef WAVWRAP_FILES_FILE_IDENTITY_H_
#define WAVWRAP_FILES_FILE_IDENTITY_H_

#include <cstddef>
#include <cstdint>
#include <functional>

/// Which file a name reaches, whatever the name: its device and its number there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>{}(identity.index * 0x9E3779B97F4A7C15u ^ identity.device);
  }
};

#endif  // WAVWRAP_FILES_FILE_IDENTITY_H_
