#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "app/conversions_at_once.h"

namespace {

// The affinity mask is the user's say (start /affinity), and never more than eight.
TEST(ConversionsAtOnce, FollowTheCpusThisProcessMayUseUpToEight) {
  DWORD_PTR allowed = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &allowed, &system));
  const auto available = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(allowed)));
  for (const unsigned cpus : {1u, 2u, 3u, 8u, 9u, 64u}) {
    if (cpus > available) continue;
    SCOPED_TRACE(cpus);
    DWORD_PTR pinned = 0;
    for (DWORD_PTR bit = 1; std::popcount(static_cast<std::uint64_t>(pinned)) < static_cast<int>(cpus); bit <<= 1) {
      if ((allowed & bit) != 0) pinned |= bit;
    }
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), pinned));
    EXPECT_EQ(conversions_at_once({}), std::min(cpus, 8u));
  }
  ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), allowed));
}

}  // namespace
