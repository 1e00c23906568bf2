#include "files/wide_name_win32.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_half(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_half(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf8(std::string& text, char32_t point) {
  const auto byte = [&](char32_t value) { text += static_cast<char>(static_cast<unsigned char>(value)); };
  if (point < 0x80) {
    byte(point);
  } else if (point < 0x800) {
    byte(0xC0 | (point >> 6));
    byte(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    byte(0xE0 | (point >> 12));
    byte(0x80 | ((point >> 6) & 0x3F));
    byte(0x80 | (point & 0x3F));
  } else {
    byte(0xF0 | (point >> 18));
    byte(0x80 | ((point >> 12) & 0x3F));
    byte(0x80 | ((point >> 6) & 0x3F));
    byte(0x80 | (point & 0x3F));
  }
}

void append_utf16(std::wstring& wide, char32_t point) {
  if (point < 0x10000) {
    wide += static_cast<wchar_t>(point);
  } else {
    wide += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
    wide += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
  }
}

// The code point that starts at name[at], moving at past it; a byte that
// starts none, which no name of the run's own spelling has, reads as U+FFFD.
char32_t next_point(std::string_view name, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(name[at++]);
  int continuations = 0;
  if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0x80) {
    return kReplacement;
  }
  constexpr char32_t kLowest[] = {0, 0x80, 0x800, 0x10000};
  char32_t point = lead & (0x7Fu >> continuations);
  for (int i = 0; i < continuations; ++i) {
    if (at == name.size() || (static_cast<unsigned char>(name[at]) & 0xC0) != 0x80) return kReplacement;
    point = (point << 6) | (static_cast<unsigned char>(name[at++]) & 0x3Fu);
  }
  return point < kLowest[continuations] || point > 0x10FFFF ? kReplacement : point;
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
