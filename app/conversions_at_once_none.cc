#include "app/conversions_at_once.h"

// Ahead of its turn a file may only be made unnamed, which this system cannot do.
unsigned conversions_at_once() { return 1; }
