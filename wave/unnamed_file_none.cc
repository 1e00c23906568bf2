#include "wave/unnamed_file.h"

#include <cerrno>

// No unnamed files here: every destination starts under a hidden name.
FileHandle create_unnamed_file(const char* /*folder*/, unsigned /*permission_bits*/) { return FileHandle{}; }

bool name_unnamed_file(const FileHandle& /*file*/, const char* /*name*/) {
  errno = ENOTSUP;
  return false;
}

FileHandle hold_file(const char* /*name*/) { return FileHandle{}; }

bool closing_reports_nothing(const FileHandle& /*file*/, std::uint64_t /*device*/) { return false; }
