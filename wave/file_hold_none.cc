#include "wave/file_hold.h"

// Nothing opens a file here without reading rights: a replaced file is freed at the commit.
FileHandle hold_file(const char* /*name*/) { return FileHandle{}; }
