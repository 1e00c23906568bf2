/*
 * Converts the whole text through iconv in one call, reporting trouble as test failures.
 */
#include "tests/shift_jis.h"

#include <gtest/gtest.h>
#include <iconv.h>

std::string shift_jis(const std::string& utf8) {
  const iconv_t converter = ::iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's failure value
    ADD_FAILURE() << "iconv has no CP932";
    return {};
  }
  std::string input = utf8;
  // A UTF-8 character takes at least one byte and its CP932 form at most two, so twice the input
  // is enough: the 12 bytes of "エラー：" become 8.
  std::string output(input.size() * 2 + 1, '\0');
  char* in = input.data();
  char* out = output.data();
  std::size_t in_left = input.size();
  std::size_t out_left = output.size();
  if (::iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    ADD_FAILURE() << "cannot convert to CP932: " << utf8;
  }
  ::iconv_close(converter);
  output.resize(output.size() - out_left);
  return output;
}
