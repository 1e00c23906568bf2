/*
 * Runs request_of over a table of argument lists, each made into a full argv with the program's
 * name in front. The accepted spellings must match exactly and stand alone; every other row must
 * come out as kRun.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

#ifdef _WIN32
// request_of takes /? for help on Windows alone, so its row expects a different answer by
// platform.
constexpr Request kSlashQuestionMark = Request::kHelp;
#else
constexpr Request kSlashQuestionMark = Request::kRun;
#endif

struct RequestCase {
  std::vector<const char*> arguments;  // after the program's name
  Request expected;
};

TEST(RequestOf, OnlyALoneExactSpellingAsksForHelpOrVersion) {
  const RequestCase cases[] = {
      {{"--help"}, Request::kHelp},
      {{"-h"}, Request::kHelp},
      {{"/?"}, kSlashQuestionMark},
      {{"--version"}, Request::kVersion},
      {{"-V"}, Request::kVersion},
      // Near misses run, and so get the usage example.
      {{"--hel"}, Request::kRun},
      {{"-help"}, Request::kRun},
      {{"--HELP"}, Request::kRun},
      {{"-H"}, Request::kRun},
      {{"-v"}, Request::kRun},
      {{"--version="}, Request::kRun},
      {{"--help "}, Request::kRun},
      {{""}, Request::kRun},
      {{"--help", "x"}, Request::kRun},
      {{"-V", "-V"}, Request::kRun},
      {{}, Request::kRun},
      {{"--help", "WAV", "22050", "16", "2", "4096"}, Request::kRun},
  };
  for (const RequestCase& c : cases) {
    std::vector<const char*> arguments = {"wavwrap"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(testing::Message() << arguments.size() - 1 << " arguments, first "
                                    << (arguments.size() > 1 ? arguments[1] : "none"));
    // Argv ends in a null pointer that the count leaves out: for --help alone the vector holds 3
    // pointers and request_of is given 2.
    arguments.push_back(nullptr);
    EXPECT_EQ(request_of(static_cast<int>(arguments.size() - 1), arguments.data()), c.expected);
  }
}

}  // namespace
