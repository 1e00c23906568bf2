#ifndef WAVWRAP_APP_TERMINAL_TEXT_H_
#define WAVWRAP_APP_TERMINAL_TEXT_H_

#include <string>

/// The message format to print: the Shift_JIS text itself, unless standard
/// output is a terminal whose locale expects another character set and the
/// text converts into it; then the converted text, kept in storage.
/// Placeholders pass through unchanged, so names still print as their bytes.
const char* format_for_output(const char* shift_jis_format, std::string& storage);

#endif  // WAVWRAP_APP_TERMINAL_TEXT_H_
