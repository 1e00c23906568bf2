#include "app/conversions_at_once.h"

// Converting ahead needs files a killed run leaves nothing of, which only the
// Linux build makes so far; on Windows, a run killed while several files are
// ahead was seen under wine to leave them for a while: one file at a time here.
unsigned conversions_at_once(const std::vector<Conversion>& /*plan*/) { return 1; }
