#include "wave/unnamed_file.h"

#include <cerrno>

// No unnamed files here: every destination starts under a hidden name.
FileHandle create_unnamed_file(const char* /*folder*/, unsigned /*permission_bits*/) { return FileHandle{}; }

bool name_unnamed_file(const FileHandle& /*file*/, const char* /*name*/) {
  errno = ENOTSUP;
  return false;
}
