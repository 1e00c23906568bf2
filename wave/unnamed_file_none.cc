#include "wave/unnamed_file.h"

// No unnamed files here: every destination starts under a hidden name.
FileHandle create_unnamed_file(const char* /*folder*/, unsigned /*permission_bits*/) { return FileHandle{}; }

NamingResult name_unnamed_file(const FileHandle& /*file*/, const char* /*name*/) { return NamingResult::kFailed; }
