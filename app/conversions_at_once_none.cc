#include "app/conversions_at_once.h"

// Converting ahead needs files a killed run leaves nothing of, which only the
// Linux and Windows builds make so far: one file at a time here.
unsigned conversions_at_once(const std::vector<Conversion>& /*plan*/) { return 1; }
