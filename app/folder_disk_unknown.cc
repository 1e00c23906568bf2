#include "app/folder_disk.h"

// Nothing here says what the folder's disk is, so it may be one that turns.
bool folder_disk_may_turn() { return true; }
