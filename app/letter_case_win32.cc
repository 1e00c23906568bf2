#include "app/letter_case.h"

// A file here keeps one number whatever the spelling, so its identity already
// shows another spelling of a source; the ASCII letters serve the rest.
std::string with_letter_case_folded(std::string_view name) { return with_ascii_case_folded(name); }
