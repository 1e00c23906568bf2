/*
 * Upper-cases a name one code point at a time, decoded from UTF-8 and encoded again.
 */
#include "app/letter_case.h"

#include <locale.h>
#include <wctype.h>

#include "files/utf8.h"

namespace {

// Unicode's letters, whatever the locale the run was started in.
locale_t unicode_letters() {
  // Made once, at the first call, and never freed; null where the system lacks this locale.
  static const locale_t letters = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return letters;
}

bool is_surrogate(char32_t point) { return point >= 0xD800 && point <= 0xDFFF; }

}  // namespace

std::string with_letter_case_folded(std::string_view name) {
  const locale_t letters = unicode_letters();
  if (letters == static_cast<locale_t>(nullptr)) return with_ascii_case_folded(name);
  std::string folded;
  folded.reserve(name.size());
  while (!name.empty()) {
    char32_t code_point = 0;
    const std::size_t length = decode_utf8(name, code_point);
    if (length == 0 || is_surrogate(code_point)) {
      // One byte only, so decoding resumes at the very next.
      folded += with_ascii_case_folded(name.substr(0, 1));
      name.remove_prefix(1);
      continue;
    }
    append_utf8(folded, static_cast<char32_t>(::towupper_l(static_cast<wint_t>(code_point), letters)));
    name.remove_prefix(length);
  }
  return folded;
}
