#include "files/temporary_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

TEST(TemporaryName, IsReadBackAsItsMakerAndNothingElseIs) {
  EXPECT_EQ(temporary_name("", 4321, 0xfeedface01), ".wavwrap-4321-000000feedface01.tmp");
  EXPECT_EQ(temporary_name("sub/", 1, 0), "sub/.wavwrap-1-0000000000000000.tmp");
  const struct {
    const char* name;
    std::optional<std::uint64_t> maker;
  } cases[] = {
      {".wavwrap-4321-000000feedface01.tmp", 4321},
      {".wavwrap-0-ffffffffffffffff.tmp", 0},
      {".wavwrap-18446744073709551615-0123456789abcdef.tmp", 18446744073709551615u},
      {".wavwrap-18446744073709551616-0123456789abcdef.tmp", std::nullopt},  // past 64 bits
      // What a user, or an earlier version, could plausibly have named a file.
      {".wavwrap-4321-7.tmp", std::nullopt},
      {".wavwrap-999999-0.tmp", std::nullopt},
      {".wavwrap-4321-0123456789abcde.tmp", std::nullopt},    // a digit short
      {".wavwrap-4321-0123456789abcdef0.tmp", std::nullopt},  // a digit more
      {".wavwrap-4321-0123456789ABCDEF.tmp", std::nullopt},
      {".wavwrap-4321-0123456789abcdeg.tmp", std::nullopt},
      {".wavwrap--1-0123456789abcdef.tmp", std::nullopt},
      {".wavwrap-12-.tmp", std::nullopt},
      {".wavwrap-12-0123456789abcdef.tmp.bak", std::nullopt},
      {".wavwrap-x-0123456789abcdef.tmp", std::nullopt},
      {"wavwrap-12-0123456789abcdef.tmp", std::nullopt},
      {".wavwrap-12-0123456789abcdef.TMP", std::nullopt},
      {".wavwrap-0012-0123456789abcdef.tmp", std::nullopt},  // never written so
      {".wavwrap-+12-0123456789abcdef.tmp", std::nullopt},
      {".wavwrap-12--123456789abcdef.tmp", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maker_of_temporary(c.name), c.maker);
  }
}

// Nobody can foresee the next names, so nobody can take them first; each is
// of the form a later run takes for a leftover of this process.
TEST(TemporaryName, NextNamesDifferAndAreReadBackAsTheirMaker) {
  const TemporaryNames temporary_names;
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = temporary_names.next("", 77);
    EXPECT_EQ(maker_of_temporary(name), std::optional<std::uint64_t>{77}) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
  EXPECT_EQ(temporary_names.next("sub/", 77).rfind("sub/.wavwrap-77-", 0), 0u);
}

}  // namespace
