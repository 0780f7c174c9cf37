#include "machine/mirror.h"

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override { InstallTimer(rig.program); }
    test::TestProgram rig;
};

TEST_F(MirrorTest, MirrorsEveryRowForThreeSecondsAndTwiceRestores) {
    TextPage& page = rig.host.text;
    for (int i = 0; i < kTextColumns * kTextRows; ++i) {
        page.cells[i] = {static_cast<uint8_t>(i % 251), static_cast<uint8_t>(i % 256)};
    }
    const TextPage before = page;
    MirrorScreen(rig.program);
    EXPECT_EQ(rig.Ticks(), 300u);
    EXPECT_EQ(page.At(0, 3), before.At(79, 3));
    EXPECT_EQ(page.At(40, 24), before.At(39, 24));
    EXPECT_FALSE(rig.host.mouse.PointerShown()) << "shown while mirrored, hidden after";
    MirrorScreen(rig.program);
    EXPECT_EQ(page.cells, before.cells);
}

TEST_F(MirrorTest, CountdownLiesBetweenRangeAndTwiceRange) {
    struct Case {
        uint16_t range;
    };
    for (const Case c : {Case{0}, Case{1}, Case{100}, Case{30000}}) {
        rig.program.config.joke_range = c.range;
        for (int i = 0; i < 200; ++i) {
            ArmIdleCountdown(rig.program);
            const uint16_t ticks = ReadCountdown(rig.program, Countdown::Idle);
            if (c.range == 0) {
                ASSERT_EQ(ticks, 0);
            } else {
                ASSERT_GE(ticks, c.range);
                ASSERT_LE(ticks, 2 * c.range - 1);
            }
        }
    }
}

TEST_F(MirrorTest, LargeRangesWrapModulo65536) {
    rig.program.config.joke_range = 60000;
    for (int i = 0; i < 200; ++i) {
        ArmIdleCountdown(rig.program);
        const uint32_t ticks = ReadCountdown(rig.program, Countdown::Idle);
        ASSERT_TRUE(ticks >= 60000 || ticks < 60000u * 2 - 65536) << ticks;
    }
}

}  // namespace
}  // namespace kelmo
