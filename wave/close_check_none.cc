#include "wave/close_check.h"

// Any file system may report a late write error on close here.
bool closing_reports_nothing(const FileHandle& /*file*/, std::uint64_t /*device*/) { return false; }
