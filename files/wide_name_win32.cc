#include "files/wide_name_win32.h"

#include <cstdint>

#include "files/utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_half(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_half(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf16(std::wstring& wide, char32_t point) {
  if (point < 0x10000) {
    wide += static_cast<wchar_t>(point);
  } else {
    wide += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
    wide += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
  }
}

// The code point that starts at name[at], moving at past it; a byte that
// starts none, which no name of the run's own spelling has, reads as U+FFFD,
// with the continuations that follow it.
char32_t next_point(std::string_view name, std::size_t& at) {
  char32_t point = 0;
  const std::size_t length = decode_utf8(name.substr(at), point);
  if (length > 0) {
    at += length;
    return point;
  }
  const auto lead = static_cast<unsigned char>(name[at++]);
  const int continuations = lead >= 0xF0 && lead <= 0xF4   ? 3
                            : lead >= 0xE0 && lead <= 0xEF ? 2
                            : lead >= 0xC2 && lead <= 0xDF ? 1
                                                           : 0;
  for (int i = 0; i < continuations && at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; ++i) {
    ++at;
  }
  return kReplacement;
}

}  // namespace

std::wstring wide_of_name(std::string_view name) {
  std::wstring wide;
  wide.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) append_utf16(wide, next_point(name, at));
  return wide;
}

std::string name_of_wide(std::wstring_view wide) {
  std::string name;
  name.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    char32_t point = static_cast<std::uint16_t>(wide[at]);
    if (is_high_half(point) && at + 1 < wide.size() && is_low_half(static_cast<std::uint16_t>(wide[at + 1]))) {
      point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<std::uint16_t>(wide[++at]) - 0xDC00);
    }
    append_utf8(name, point);
  }
  return name;
}

std::wstring wide_of_text(std::string_view text, UINT code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');  // a byte makes at most one UTF-16 unit
  const int count = ::MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), size);
  wide.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  return wide;
}

std::string text_of_wide(std::wstring_view wide, UINT code_page) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  // UTF-8 holds every character, and refuses the flag.
  const bool utf8 = code_page == CP_UTF8 || (code_page == CP_ACP && ::GetACP() == CP_UTF8);
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = ::WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(code_page, flags, wide.data(), length, text.data(), size, nullptr, nullptr) != size)
    return {};
  return text;
}
