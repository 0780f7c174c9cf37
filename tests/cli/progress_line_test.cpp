/*
 * Checks a transfer's progress line as whole strings, one table row for each mix of byte count,
 * total and elapsed time.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace kelmo::cli {
namespace {

constexpr Nanos kSecond = 1'000'000'000;

// At 960 of 96000 bytes after one second, 95040 bytes remain at 960 B/s, which is 99 seconds or
// 1:39. A count past its total is cut to it, and a total of 0 leaves no bar, percent or time left.
TEST(ProgressLineTest, BarBytesPercentRateAndTimeLeft) {
    const struct {
        uint64_t done, total;
        Nanos elapsed;
        std::string_view line;
    } cases[] = {
        {0, 8192, 0, "x1       [                    ]      0/8192 B   0%"},
        {4096, 8192, 4 * kSecond / 1, "x1       [##########          ]   4096/8192 B  50%  1024 B/s  0:04 left"},
        {8192, 8192, 8 * kSecond, "x1       [####################]   8192/8192 B 100%  1024 B/s  0:00 left"},
        {960, 96000, kSecond, "x1       [                    ]    960/96000 B   1%  960 B/s  1:39 left"},
        {9000, 8192, kSecond, "x1       [####################]   8192/8192 B 100%  8192 B/s  0:00 left"},
        {0, 0, kSecond, "x1            0 B"},
        {12288, 0, 2 * kSecond, "x1        12288 B  6144 B/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressLine("x1", c.done, c.total, c.elapsed), c.line) << c.done << "/" << c.total;
    }
}

}  // namespace
}  // namespace kelmo::cli
