#include "files/temporary_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(TemporaryName, IsReadBackAsItsMakerAndNothingElseIs) {
  EXPECT_EQ(temporary_name("", 4321, 7), ".wavwrap-4321-7.tmp");
  EXPECT_EQ(temporary_name("sub/", 1, 0), "sub/.wavwrap-1-0.tmp");
  const struct {
    const char* name;
    std::optional<std::uint64_t> maker;
  } cases[] = {
      {".wavwrap-4321-7.tmp", 4321},
      {".wavwrap-0-0.tmp", 0},
      {".wavwrap-18446744073709551615-1.tmp", 18446744073709551615u},
      {".wavwrap-18446744073709551616-1.tmp", std::nullopt},  // past 64 bits
      {".wavwrap--1-0.tmp", std::nullopt},
      {".wavwrap-12.tmp", std::nullopt},
      {".wavwrap-12-.tmp", std::nullopt},
      {".wavwrap-12-3x.tmp", std::nullopt},
      {".wavwrap-12-3.tmp.bak", std::nullopt},
      {".wavwrap-x-3.tmp", std::nullopt},
      {"wavwrap-12-3.tmp", std::nullopt},
      {".wavwrap-12-3.TMP", std::nullopt},
      {".wavwrap-0012-3.tmp", std::nullopt},  // never written so
      {".wavwrap-12-03.tmp", std::nullopt},
      {".wavwrap-+12-3.tmp", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maker_of_temporary(c.name), c.maker);
  }
}

}  // namespace
