#include "platform/clock.h"

#include <gtest/gtest.h>

namespace kelmo {
namespace {

TEST(Clock, TickRates) {
    constexpr Nanos kSecond = 1'000'000'000;
    EXPECT_EQ(TimerTicksAt(kSecond), 100u);        // 100.007 a second
    EXPECT_EQ(TimerTicksAt(100 * kSecond), 10000u);
    EXPECT_EQ(TimerTicksAt(3600 * kSecond), 360024u);
    EXPECT_EQ(BiosTicksAt(3600 * kSecond), 65543u);  // 18.2065 a second
    EXPECT_EQ(TimerTicksAt(-5), 0u);
}

TEST(Clock, TickStartIsTheFirstInstantOfItsTick) {
    for (uint64_t tick : {0ull, 1ull, 7ull, 100ull, 65536ull, 123456789ull}) {
        const Nanos start = TimerTickStart(tick);
        EXPECT_EQ(TimerTicksAt(start), tick);
        if (start > 0) {
            EXPECT_EQ(TimerTicksAt(start - 1), tick - 1);
        }
    }
}

TEST(Clock, VirtualClockNeverGoesBack) {
    VirtualClock c;
    c.AdvanceTo(50);
    c.AdvanceTo(20);
    EXPECT_EQ(c.Now(), 50);
    c.Advance(5);
    EXPECT_EQ(c.Now(), 55);
}

}  // namespace
}  // namespace kelmo
