#include "app/run_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/exit_status.h"
#include "tests/run_settings_guard.h"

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
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    EXPECT_EQ(read_number(c.text), c.expected);
  }
}

std::vector<char*> argument_vector(std::vector<std::string>& arguments) {
  std::vector<char*> vector;
  vector.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) vector.push_back(argument.data());
  vector.push_back(nullptr);
  return vector;
}

TEST(ParseCommandLine, TakesSuffixesAsTypedAndNumbersInOrder) {
  const RunSettingsGuard restore_settings;
  std::vector<std::string> arguments = {"wavwrap", "zdk", "", "44100", "-8", " 6x", "0"};
  std::vector<char*> argv = argument_vector(arguments);
  parse_command_line(7, argv.data());
  EXPECT_STREQ(run_settings.source_suffix, "zdk");
  EXPECT_STREQ(run_settings.target_suffix, "");
  EXPECT_EQ(run_settings.source_suffix, argv[1]);  // the argument itself, not a copy
  EXPECT_EQ(run_settings.sample_rate, 44100);
  EXPECT_EQ(run_settings.bits_per_sample, -8);
  EXPECT_EQ(run_settings.channel_count, 6);
  EXPECT_EQ(run_settings.buffer_size, 0);
}

TEST(ParseCommandLineDeathTest, WrongArgumentCountEndsWithMinusOne) {
  for (const int count : {1, 6, 8}) {
    SCOPED_TRACE(count);
    std::vector<std::string> arguments(static_cast<std::size_t>(count), "1");
    std::vector<char*> argv = argument_vector(arguments);
    EXPECT_EXIT(parse_command_line(count, argv.data()), testing::ExitedWithCode(kFailureExitStatus), "");
  }
}

}  // namespace
