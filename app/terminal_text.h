#ifndef WAVWRAP_APP_TERMINAL_TEXT_H_
#define WAVWRAP_APP_TERMINAL_TEXT_H_

#include <cstdarg>

/// Prints one message to standard output: the Shift_JIS bytes themselves to a
/// file or pipe, and to a terminal (a console) in the character set it shows.
/// Names pass as their bytes, never converted on Unix.
void print_message(const char* shift_jis_format, va_list arguments);

#endif  // WAVWRAP_APP_TERMINAL_TEXT_H_
