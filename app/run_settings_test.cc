/*
 * Pins down read_number at its edges and how parse_command_line places the arguments it is given.
 * The numbers come from a table of texts and results; the command lines are built by
 * argument_vector from strings that each test owns.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct NumberCase {
  const char* text;
  std::int32_t expected;
};

TEST(ReadNumber, FollowsAtolRulesAndWrapsIn32Bits) {
  const NumberCase cases[] = {
      {"22050", 22050},
      {"0", 0},
      {"", 0},
      {"x", 0},
      {"16bit", 16},
      {"12.5", 12},
      {" +8", 8},
      {"\t\n\v\f\r 42", 42},
      {"-16", -16},
      {"+-5", 0},
      {"--5", 0},
      {"- 5", 0},
      {"1 2", 1},
      {"\xa0"
       "5",
       0},  // only ASCII white space is skipped
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"4294967296", 0},
      {"4294967303", 7},
      {"99999999999999999999", 1661992959},
      {"-4294967295", 1},
  };
  // One sign at most is taken, so the second one in "+-5" ends the number before any digit. The
  // twenty nines are 10^20 - 1, which leaves 1661992959 modulo 2^32.
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    EXPECT_EQ(read_number(c.text), c.expected);
  }
}

// The pointers lead into the caller's strings, which must stay alive and unchanged while the
// vector is used; the null at the end matches what main receives.
std::vector<char*> argument_vector(std::vector<std::string>& arguments) {
  std::vector<char*> vector;
  vector.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) vector.push_back(argument.data());
  vector.push_back(nullptr);
  return vector;
}

TEST(ParseCommandLine, TakesSuffixesAsTypedAndNumbersInOrder) {
  std::vector<std::string> arguments = {"wavwrap", "zdk", "", "44100", "-8", " 6x", "0"};
  std::vector<char*> argv = argument_vector(arguments);
  const std::optional<RunSettings> settings = parse_command_line(7, argv.data());
  ASSERT_TRUE(settings);
  EXPECT_STREQ(settings->source_suffix, "zdk");
  EXPECT_STREQ(settings->target_suffix, "");
  EXPECT_EQ(settings->source_suffix, argv[1]);  // the argument itself, not a copy
  EXPECT_EQ(settings->sample_rate, 44100);
  EXPECT_EQ(settings->bits_per_sample, -8);
  EXPECT_EQ(settings->channel_count, 6);
  EXPECT_EQ(settings->buffer_size, 0);
}

TEST(ParseCommandLine, AnyOtherArgumentCountGivesNoSettings) {
  // No settings at all, one too few and one too many; each argument is a readable "1", so the
  // count alone decides.
  for (const int count : {1, 6, 8}) {
    SCOPED_TRACE(count);
    std::vector<std::string> arguments(static_cast<std::size_t>(count), "1");
    std::vector<char*> argv = argument_vector(arguments);
    EXPECT_FALSE(parse_command_line(count, argv.data()));
  }
}

}  // namespace
