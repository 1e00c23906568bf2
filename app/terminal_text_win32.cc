#include "app/terminal_text.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "wave/wide_name_win32.h"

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
struct ConsoleText {
  std::wstring wide;

  void text(std::string_view shift_jis) {
    for (std::size_t line_end; (line_end = shift_jis.find('\n')) != std::string_view::npos;) {
      append(shift_jis.substr(0, line_end));
      wide += L"\r\n";
      shift_jis.remove_prefix(line_end + 1);
    }
    append(shift_jis);
  }
  void name(const char* name) { wide += wide_name(name); }
  void number(int number) { wide += std::to_wstring(number); }

  void append(std::string_view shift_jis) {
    if (shift_jis.empty()) return;
    const int size = static_cast<int>(shift_jis.size());
    const std::size_t end = wide.size();
    wide.resize(end + shift_jis.size());  // a byte makes at most one UTF-16 unit
    const int count = ::MultiByteToWideChar(kShiftJis, 0, shift_jis.data(), size, wide.data() + end, size);
    wide.resize(end + static_cast<std::size_t>(count > 0 ? count : 0));
  }
};

// A file or a pipe takes bytes: the text's own, and names in the ANSI code
// page, as the system spells them for programs that know no other; a name it
// cannot hold shows what it can of it.
struct PipedText {
  std::string bytes;

  void text(std::string_view shift_jis) { bytes += shift_jis; }
  void name(const char* name) {
    const std::wstring wide = wide_name(name);
    if (wide.empty()) return;
    const int length = static_cast<int>(wide.size());
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    const std::size_t end = bytes.size();
    bytes.resize(end + static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, bytes.data() + end, size, nullptr, nullptr);
  }
  void number(int number) { bytes += std::to_string(number); }
};

}  // namespace

void print_message(const char* shift_jis_format, va_list arguments) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(output, &mode) != 0) {
    ConsoleText message;
    walk_message(shift_jis_format, arguments, message);
    DWORD written = 0;
    ::WriteConsoleW(output, message.wide.data(), static_cast<DWORD>(message.wide.size()), &written, nullptr);
    return;
  }
  // The stream is in text mode, so each "\n" leaves as "\r\n".
  PipedText message;
  walk_message(shift_jis_format, arguments, message);
  (void)std::fwrite(message.bytes.data(), 1, message.bytes.size(), stdout);  // output_written tells at the end
}
