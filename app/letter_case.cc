/*
 * Folds ASCII letters through one helper, so that comparing two texts and folding one agree on
 * which bytes match.
 */
#include "app/letter_case.h"

#include <algorithm>

namespace {

unsigned char fold_ascii_case(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  // 'k' (107) gives 107 - 97 + 65 = 75, 'K'.
  return value >= 'a' && value <= 'z' ? static_cast<unsigned char>(value - 'a' + 'A') : value;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, {}, fold_ascii_case, fold_ascii_case);
}

std::string with_ascii_case_folded(std::string_view text) {
  std::string folded(text.size(), '\0');
  std::ranges::transform(text, folded.begin(), [](char byte) { return static_cast<char>(fold_ascii_case(byte)); });
  return folded;
}
