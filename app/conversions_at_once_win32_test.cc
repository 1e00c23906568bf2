/*
 * Narrows this process's own affinity mask to each count of CPUs in turn and checks that
 * conversions_at_once answers that count, capped at 8.
 */
#include "app/conversions_at_once.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

int count_of(DWORD_PTR mask) { return std::popcount(static_cast<std::uint64_t>(mask)); }

// Puts the process's affinity mask back however the test ends.
class AffinityKept {
 public:
  explicit AffinityKept(DWORD_PTR mask) : mask_(mask) {}
  AffinityKept(const AffinityKept&) = delete;
  AffinityKept& operator=(const AffinityKept&) = delete;
  ~AffinityKept() { (void)::SetProcessAffinityMask(::GetCurrentProcess(), mask_); }

 private:
  DWORD_PTR mask_;
};

// The affinity mask is the user's say (start /affinity), and never more than eight.
TEST(ConversionsAtOnce, FollowTheCpusThisProcessMayUseUpToEight) {
  DWORD_PTR allowed = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &allowed, &system));
  // In place before the first change, so that a failed ASSERT, which returns early, restores the
  // mask too.
  const AffinityKept kept(allowed);
  for (const unsigned cpus : {1u, 2u, 3u, 8u, 9u, 64u}) {
    if (static_cast<int>(cpus) > count_of(allowed)) continue;
    SCOPED_TRACE(cpus);
    DWORD_PTR pinned = 0;
    // Takes the lowest allowed bits: of 1101, two CPUs give 0101. The check above makes sure there
    // are enough for the loop to end.
    for (DWORD_PTR bit = 1; count_of(pinned) < static_cast<int>(cpus); bit <<= 1) {
      if ((allowed & bit) != 0) pinned |= bit;
    }
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), pinned));
    const FolderFacts facts;
    // An empty plan has no source to sample and needs no room, so the CPUs alone decide.
    EXPECT_EQ(conversions_at_once({}, facts), std::min(cpus, 8u));
  }
}

}  // namespace
