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

namespace {

// The \\?\ form of a full path: a drive's, a share's (\\?\UNC\), or one in that form already.
std::wstring long_form(const std::wstring& full) {
  if (full.starts_with(LR"(\\?\)")) return full;
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

}  // namespace

std::wstring path_of_name(std::string_view name) {
  std::wstring wide = wide_of_name(name);
  for (wchar_t& unit : wide) unit = unit == L'/' ? L'\\' : unit;
  // The folder part made full as Windows makes it (the current folder and
  // drive, "." and ".." steps); the last step kept as it stands.
  const std::size_t last_separator = wide.find_last_of(L'\\');
  std::wstring folder = last_separator == std::wstring::npos ? L"." : wide.substr(0, last_separator + 1);
  std::wstring step = last_separator == std::wstring::npos ? wide : wide.substr(last_separator + 1);
  if (step == L"." || step == L"..") {
    folder = wide;
    step.clear();
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return long_form(wide);  // nothing to resolve it by: as it stands, and the call fails
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.resize(size);
  }
  std::wstring path = long_form(full);
  if (!step.empty()) {
    if (path.back() != L'\\') path += L'\\';
    path += step;
  }
  return path;
}

bool windows_can_hold_name(std::string_view name) {
  const std::size_t last_separator = name.find_last_of("/\\");
  const std::string_view step = name.substr(last_separator == std::string_view::npos ? 0 : last_separator + 1);
  if (step.empty() || step.back() == '.' || step.back() == ' ') return false;
  for (const char unit : step) {
    if (static_cast<unsigned char>(unit) < 0x20 ||
        std::string_view(R"(<>:"|?*)").find(unit) != std::string_view::npos) {
      return false;
    }
  }
  // A device's name stands before the first dot, and may end in blanks.
  std::string stem(step.substr(0, step.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& unit : stem) unit = static_cast<char>(unit >= 'a' && unit <= 'z' ? unit - 'a' + 'A' : unit);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return false;
  }
  // COM0 to COM9 and LPT0 to LPT9, and with the superscript digits 1 to 3.
  if (stem.size() >= 4 && (stem.starts_with("COM") || stem.starts_with("LPT"))) {
    const std::string_view number = std::string_view(stem).substr(3);
    const bool digit = number.size() == 1 && number[0] >= '0' && number[0] <= '9';
    const bool superscript = number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
    if (digit || superscript) return false;
  }
  return true;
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
