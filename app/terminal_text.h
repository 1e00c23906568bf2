#ifndef WAVWRAP_APP_TERMINAL_TEXT_H_
#define WAVWRAP_APP_TERMINAL_TEXT_H_

#include <cstdarg>

/// Prints one message to standard output. On Unix: the Shift_JIS bytes
/// themselves to a file or pipe, and to a terminal in the locale's character
/// set, names as their bytes either way. On Windows: UTF-16 to a console,
/// names as the folder has them; to a file or pipe the Shift_JIS bytes, names
/// in the ANSI code page.
void print_message(const char* shift_jis_format, va_list arguments);

#endif  // WAVWRAP_APP_TERMINAL_TEXT_H_
