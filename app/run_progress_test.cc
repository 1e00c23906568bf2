#include "app/run_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Below 1 KiB bytes as they are, above three figures at most, the unit stepping
// up before a fourth would show; a percent of 100 only once every byte is
// done, and none of no bytes at all; no time left while nothing moves, or
// past 99:59:59.
TEST(ProgressNumbers, ShowBytesPercentRateAndTimeLeft) {
  const struct {
    std::uint64_t done;
    std::uint64_t total;
    double rate;
    const char* shown;
  } cases[] = {
      {0, 0, 0, "0 B / 0 B  --%  0 B/s  --:--"},
      {0, 4 * kGiB, 0, "0 B / 4.00 GiB  0%  0 B/s  --:--"},
      {1023, 2048, 1023, "1023 B / 2.00 KiB  49%  1023 B/s  0:01"},
      {412 * kMiB, kGiB, 98.3 * kMiB, "412 MiB / 1.00 GiB  40%  98.3 MiB/s  0:06"},
      {kGiB - 1, kGiB, 1, "1.00 GiB / 1.00 GiB  99%  1 B/s  0:01"},
      {999 * kMiB + kMiB / 2, 3000 * kMiB, 10 * kMiB, "0.98 GiB / 2.93 GiB  33%  10.0 MiB/s  3:20"},
      {kGiB, kGiB, 0, "1.00 GiB / 1.00 GiB  100%  0 B/s  --:--"},
      // Bytes done twice (a file made again alone) never show past the total.
      {3 * kGiB, 2 * kGiB, 0, "3.00 GiB / 3.00 GiB  100%  0 B/s  --:--"},
      {kMiB, 10 * kGiB, kMiB, "1.00 MiB / 10.0 GiB  0%  1.00 MiB/s  2:50:39"},
      {0, 100 * kGiB, 1, "0 B / 100 GiB  0%  1 B/s  --:--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(progress_numbers(c.done, c.total, c.rate), c.shown);
  }
}

}  // namespace
