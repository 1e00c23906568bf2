#ifndef WAVWRAP_APP_CONSOLE_H_
#define WAVWRAP_APP_CONSOLE_H_

#include <cstdarg>
#include <string_view>

/// Prints one of the tool's messages to standard output; names pass as the run
/// spells them (see print_message).
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);

/// Removes the run's hidden files, prints a failure message and ends the
/// process with status -1 (end_for_failure); where the output is a terminal,
/// the system's own wording of error (an errno, or a Windows code; none for
/// 0, where no call failed) follows on a line of its own. Only the run's
/// thread calls it, with no worker busy.
[[noreturn, gnu::format(printf, 2, 3)]] void fail(int error, const char* format, ...);

/// The platform's printing of one message (terminal_text_*.cc). On Unix: the
/// Shift_JIS bytes themselves to a file or pipe, names as their bytes, and to
/// a terminal in the locale's character set, the control characters of names
/// as '?'. On Windows: UTF-16 to a console, names as the folder has them but
/// for their control characters; to a file or pipe the Shift_JIS bytes,
/// names in the ANSI code page.
void print_message(const char* shift_jis_format, va_list arguments);

/// On a terminal (a Windows console), the system's wording of error in the
/// user's language, on a line of its own; nothing for 0 or elsewhere.
void print_reason(int error);

/// The progress line, on standard error where it is a terminal (a console):
/// numbers, then name where the line has room for it (none for nullptr),
/// drawn over the line shown before. Blanked before every message but where
/// the messages go to a file; once ended (as the run ends, fails or is
/// stopped), never drawn again.
void show_progress_line(std::string_view numbers, const char* name);
void end_progress_line();
/// The same, for a stop that holds OutputWriteLock for good.
void end_progress_line_held();

/// The platform's side of the line (terminal_text_*.cc), under
/// OutputWriteLock: standard error's width in columns where it is a terminal
/// (a console), 0 where it is not; the line drawn in fewer columns than that,
/// where the run is in the terminal's foreground; the line drawn, if any,
/// blanked, the cursor at its start, never waiting for the terminal, or
/// before a message, waiting as the message will, unless the messages go to
/// a file, which never shows there.
[[nodiscard]] int progress_columns();
void draw_progress(std::string_view numbers, const char* name);
void blank_progress();
void blank_progress_before_message();

/// Writes out what is held for standard output: false when any of the run's
/// output could not be written (a full disk, a closed descriptor).
[[nodiscard]] bool output_written();

#endif  // WAVWRAP_APP_CONSOLE_H_
