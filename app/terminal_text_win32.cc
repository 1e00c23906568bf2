#include "app/console.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/wide_name_win32.h"

namespace {

constexpr UINT kShiftJis = 932;

// Walks a message: its own text, in Shift_JIS, and for each %s a name in the
// run's spelling, for each %d a number, which are all the messages hold.
template <typename Sink>
void walk_message(const char* format, va_list arguments, Sink& sink) {
  for (const char* run = format; *run != '\0';) {
    const char* end = run;
    while (*end != '\0' && *end != '%') ++end;
    sink.text(std::string_view(run, static_cast<std::size_t>(end - run)));
    if (*end == '\0') break;
    if (end[1] == 's') {
      sink.name(va_arg(arguments, const char*));
    } else if (end[1] == 'd') {
      sink.number(va_arg(arguments, int));
    }
    run = end + (end[1] == '\0' ? 1 : 2);
  }
}

// A console shows UTF-16, whatever its code page: names as the folder has them.
class ConsoleText {
 public:
  void text(std::string_view shift_jis) {
    std::size_t line_end = 0;
    while ((line_end = shift_jis.find('\n')) != std::string_view::npos) {
      wide_ += wide_of_text(shift_jis.substr(0, line_end), kShiftJis);
      wide_ += L"\r\n";
      shift_jis.remove_prefix(line_end + 1);
    }
    wide_ += wide_of_text(shift_jis, kShiftJis);
  }
  // Its control characters as '?': none can drive a console that reads them.
  void name(const char* name) {
    for (const wchar_t unit : wide_of_name(name)) wide_ += unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) ? L'?' : unit;
  }
  void number(int number) { wide_ += std::to_wstring(number); }

  const std::wstring& wide() const { return wide_; }

 private:
  std::wstring wide_;
};

// A file or a pipe takes bytes: the text's own, and names in the ANSI code
// page, which programs that read such output expect.
class ByteText {
 public:
  void text(std::string_view shift_jis) { bytes_ += shift_jis; }
  void name(const char* name) { bytes_ += text_of_wide(wide_of_name(name), CP_ACP); }
  void number(int number) { bytes_ += std::to_string(number); }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

bool is_console(HANDLE output) {
  DWORD mode = 0;
  return ::GetConsoleMode(output, &mode) != 0;
}

}  // namespace

void print_message(const char* shift_jis_format, va_list arguments) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(output)) {
    ConsoleText message;
    walk_message(shift_jis_format, arguments, message);
    DWORD written = 0;
    ::WriteConsoleW(output, message.wide().data(), static_cast<DWORD>(message.wide().size()), &written, nullptr);
    return;
  }
  // The stream is in text mode, so each "\n" leaves as "\r\n".
  ByteText message;
  walk_message(shift_jis_format, arguments, message);
  (void)std::fwrite(message.bytes().data(), 1, message.bytes().size(), stdout);  // output_written tells at the end
}

void print_reason(int error) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (error == 0 || !is_console(output)) return;
  // In the user's language; the system's text ends its own line.
  wchar_t text[512];
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text, 512, nullptr);
  DWORD written = 0;
  if (length > 0) ::WriteConsoleW(output, text, length, &written, nullptr);
}

namespace {

// Whether the progress line is on the console, so that blanking it costs
// nothing where it never was.
bool progress_shown = false;

HANDLE error_console() {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  return is_console(error) ? error : nullptr;
}

}  // namespace

int progress_columns() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  const HANDLE console = error_console();
  if (console == nullptr || ::GetConsoleScreenBufferInfo(console, &screen) == 0) return 0;
  return screen.srWindow.Right - screen.srWindow.Left + 1;
}

void draw_progress(std::string_view numbers, const char* name) {
  blank_progress();  // the cursor at the row's start, as it is after a message
  const int columns = progress_columns();
  if (columns == 0) return;
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
  std::wstring line(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(std::min(room, numbers.size())));
  if (name != nullptr) {
    ConsoleText shown;
    shown.name(name);
    // A character past ASCII may take two columns (CJK): counted so, the line never wraps.
    std::size_t width = line.size() + 2;
    for (const wchar_t unit : shown.wide()) width += unit < 0x80 ? 1 : 2;
    if (width <= room) line += L"  " + shown.wide();
  }
  DWORD written = 0;
  ::WriteConsoleW(error_console(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  progress_shown = true;
}

// A file never shows on the console; a pipe may, as may the console itself.
void blank_progress_before_message() {
  if (progress_shown && ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_DISK) blank_progress();
}

// Allocates nothing: a stop calls it too. The row blanked through the
// console's own calls, which need no escape sequences.
void blank_progress() {
  if (!progress_shown) return;
  progress_shown = false;
  const HANDLE console = error_console();
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (console == nullptr || ::GetConsoleScreenBufferInfo(console, &screen) == 0) return;
  const COORD start{0, screen.dwCursorPosition.Y};
  DWORD blanked = 0;
  ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(screen.dwSize.X), start, &blanked);
  ::SetConsoleCursorPosition(console, start);
}
