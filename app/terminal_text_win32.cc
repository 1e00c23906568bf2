#include "app/terminal_text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UINT kShiftJis = 932;

void append_wide(std::wstring& text, const char* bytes, std::size_t size, UINT code_page) {
  if (size == 0) return;
  const int length = static_cast<int>(size);
  const int count = ::MultiByteToWideChar(code_page, 0, bytes, length, nullptr, 0);
  if (count <= 0) return;
  const std::size_t end = text.size();
  text.resize(end + static_cast<std::size_t>(count));
  ::MultiByteToWideChar(code_page, 0, bytes, length, text.data() + end, count);
}

// The message in UTF-16: its own text from Shift_JIS, names from the ANSI code
// page they came in, each "\n" as "\r\n". %s and %d are all the messages hold.
std::wstring widen(const char* format, va_list arguments) {
  std::wstring text;
  for (const char* run = format; *run != '\0';) {
    const char* end = run;
    while (*end != '\0' && *end != '%' && *end != '\n') ++end;
    append_wide(text, run, static_cast<std::size_t>(end - run), kShiftJis);
    if (*end == '\0') break;
    if (*end == '\n') {
      text += L"\r\n";
    } else if (end[1] == 's') {
      const char* name = va_arg(arguments, const char*);
      append_wide(text, name, std::strlen(name), CP_ACP);
    } else if (end[1] == 'd') {
      text += std::to_wstring(va_arg(arguments, int));
    }
    run = end + (*end == '\n' || end[1] == '\0' ? 1 : 2);
  }
  return text;
}

}  // namespace

void print_message(const char* shift_jis_format, va_list arguments) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(output, &mode) != 0;
  if (console && ::GetConsoleOutputCP() != kShiftJis) {
    const std::wstring text = widen(shift_jis_format, arguments);
    DWORD written = 0;
    ::WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // A file, a pipe, or a console that shows Shift_JIS: the bytes themselves; the
  // stream is in text mode, so each "\n" leaves as "\r\n".
  std::vprintf(shift_jis_format, arguments);
  if (console) std::fflush(stdout);  // a console shows each message at once
}
