#include "wave/file_hold.h"

#include <fcntl.h>

// O_PATH opens without reading rights and without following a link.
FileHandle hold_file(const char* name) { return FileHandle{::open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC)}; }
