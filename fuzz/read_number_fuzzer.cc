// Any bytes as a command-line argument: the reader must agree with a plain
// statement of its rules and, wherever the value fits in 32 bits, with strtoll.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/command_line.h"

namespace {

std::int32_t reference(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + (text[i] - '0')) % (1ull << 32);
  if (negative) value = ((1ull << 32) - value) % (1ull << 32);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An argument ends at its first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string argument = text.substr(0, text.find('\0'));
  const std::int32_t value = read_number(argument.c_str());
  if (value != reference(argument)) std::abort();
  errno = 0;
  const long long libc_value = std::strtoll(argument.c_str(), nullptr, 10);
  if (errno == 0 && libc_value >= INT32_MIN && libc_value <= INT32_MAX && libc_value != value) std::abort();
  return 0;
}
