/*
 * Fills the global run_settings from the command line in argument order. The numbers go through
 * read_number, which reports no error: text without leading digits gives 0, and whatever follows
 * the digits is ignored.
 */
#include "app/run_settings.h"

#include "app/console.h"
#include "app/messages.h"

RunSettings run_settings;

namespace {

constexpr int kExpectedArgumentCount = 7;  // the program's name and six settings

bool is_white_space(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

std::int32_t read_number(const char* text) {
  const auto* next = reinterpret_cast<const unsigned char*>(text);
  while (is_white_space(*next)) ++next;
  const bool negative = *next == '-';
  if (*next == '+' || *next == '-') ++next;
  // Unsigned, so that overflow wraps instead of being undefined.
  std::uint32_t value = 0;
  // The terminating null is no digit, so it ends the loop too; 4294967303 is 2^32 + 7 and leaves
  // 7.
  for (; is_digit(*next); ++next) value = value * 10u + static_cast<std::uint32_t>(*next - '0');
  // Negating 2147483648 gives the same bits, which the cast turns into INT32_MIN.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

void parse_command_line(int argument_count, char** arguments) {
  if (argument_count != kExpectedArgumentCount) fail(kUsage);
  // Both suffixes point into arguments, which must outlive their use.
  run_settings.source_suffix = arguments[1];
  run_settings.target_suffix = arguments[2];
  run_settings.sample_rate = read_number(arguments[3]);
  run_settings.bits_per_sample = read_number(arguments[4]);
  run_settings.channel_count = read_number(arguments[5]);
  run_settings.buffer_size = read_number(arguments[6]);
  say(kSuffixEcho, run_settings.source_suffix, run_settings.target_suffix);
}
