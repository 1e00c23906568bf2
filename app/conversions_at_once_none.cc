#include "app/conversions_at_once.h"

// Without the kernel's copy, a second conversion would need a second buffer.
unsigned conversions_at_once() { return 1; }
