#include "app/letter_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "app/ascii_case.h"

namespace {

// Unicode's letters, whatever the locale the run was started in.
locale_t unicode_letters() {
  static const locale_t letters = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return letters;
}

// The code point that text starts with, in shortest-form UTF-8, and its length; 0 when it is none.
std::size_t decode(std::string_view text, std::uint32_t& code_point) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || text.size() < length) return 0;
  code_point = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3Fu);
  }
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kShortest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

void encode(std::uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

std::string with_letter_case_folded(std::string_view name) {
  const locale_t letters = unicode_letters();
  if (letters == static_cast<locale_t>(nullptr)) return with_ascii_case_folded(name);
  std::string folded;
  folded.reserve(name.size());
  while (!name.empty()) {
    std::uint32_t code_point = 0;
    const std::size_t length = decode(name, code_point);
    if (length == 0) {
      folded += with_ascii_case_folded(name.substr(0, 1));
      name.remove_prefix(1);
      continue;
    }
    encode(static_cast<std::uint32_t>(::towupper_l(static_cast<wint_t>(code_point), letters)), folded);
    name.remove_prefix(length);
  }
  return folded;
}
