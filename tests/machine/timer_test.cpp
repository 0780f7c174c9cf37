#include "machine/timer.h"

#include <gtest/gtest.h>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

TEST(TickHandler, ChainsThePreviousHandlerAtTheBiosRate) {
    Timer t;
    int calls = 0, since_last = 0, longest_gap = 0;
    bool previous_tick_chained = false;
    for (int tick = 0; tick < 65536; ++tick) {
        const bool chained = TickHandler(t);
        ++since_last;
        if (chained) {
            EXPECT_FALSE(previous_tick_chained) << "chained on consecutive ticks at " << tick;
            longest_gap = std::max(longest_gap, since_last);
            since_last = 0;
            ++calls;
        }
        previous_tick_chained = chained;
    }
    EXPECT_EQ(calls, 11931);
    EXPECT_LE(longest_gap, 6);
}

TEST(TickHandler, ManyTicksAtOnceEqualOneByOne) {
    for (uint64_t n : {0ull, 1ull, 5ull, 6ull, 1000ull, 65536ull, 200001ull}) {
        Timer one_by_one, at_once;
        one_by_one.delay_countdown = at_once.delay_countdown = 700;
        one_by_one.idle_countdown = at_once.idle_countdown = 3;
        for (uint64_t i = 0; i < n; ++i) TickHandler(one_by_one);
        AdvanceTimer(at_once, n);
        EXPECT_EQ(at_once.chained_calls, one_by_one.chained_calls) << n << " ticks";
        EXPECT_EQ(at_once.tick_accumulator, one_by_one.tick_accumulator) << n << " ticks";
        EXPECT_EQ(at_once.delay_countdown, one_by_one.delay_countdown) << n << " ticks";
        EXPECT_EQ(at_once.idle_countdown, one_by_one.idle_countdown) << n << " ticks";
    }
}

TEST(TickHandler, CountdownsStopAtZero) {
    Timer t;
    t.double_click_countdown = 1;
    TickHandler(t);
    EXPECT_EQ(t.double_click_countdown, 0);
    TickHandler(t);
    EXPECT_EQ(t.double_click_countdown, 0);
    EXPECT_EQ(t.delay_countdown, 0);
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { InstallTimer(rig.program); }
    test::TestProgram rig;
};

TEST_F(TimerTest, CountdownsFollowTheClockOnlyWhileInstalled) {
    SetCountdown(rig.program, Countdown::Idle, 100);
    rig.clock.Advance(TimerTickStart(30));
    EXPECT_EQ(ReadCountdown(rig.program, Countdown::Idle), 70);
    RestoreTimer(rig.program);
    rig.clock.Advance(TimerTickStart(50));
    EXPECT_EQ(ReadCountdown(rig.program, Countdown::Idle), 70) << "no countdown moves uninstalled";
    InstallTimer(rig.program);
    rig.clock.Advance(TimerTickStart(500));
    EXPECT_EQ(ReadCountdown(rig.program, Countdown::Idle), 0);
}

TEST_F(TimerTest, DelayLastsItsTicksWithinOneTick) {
    struct Case {
        uint16_t ticks;
    };
    for (const Case c : {Case{0}, Case{1}, Case{40}, Case{300}}) {
        rig.clock.Advance(TimerTickStart(1) / 3);  // start somewhere inside a tick
        const Nanos start = rig.clock.Now();
        Delay(rig.program, c.ticks);
        const double elapsed_ticks = double(rig.clock.Now() - start) / double(TimerTickStart(1));
        EXPECT_LE(elapsed_ticks, c.ticks) << "Delay " << c.ticks;
        EXPECT_GE(elapsed_ticks, c.ticks == 0 ? 0 : c.ticks - 1) << "Delay " << c.ticks;
    }
}

TEST_F(TimerTest, DelayTakesInputThatArrivesMeanwhile) {
    rig.Wait(10).Keys("x");
    Delay(rig.program, 40);
    EXPECT_TRUE(KeyWaiting(rig.program));
    EXPECT_EQ(rig.Ticks(), 40u);
}

TEST_F(TimerTest, AnIdlePollLoopSleepsUntilTheNextCountdownRunsOut) {
    SetCountdown(rig.program, Countdown::Idle, 250);
    uint8_t key = 0;
    int polls = 0;
    while (ReadCountdown(rig.program, Countdown::Idle) != 0) {
        ASSERT_FALSE(PollKey(rig.program, key));
        ASSERT_LT(++polls, 10) << "the loop spins instead of waiting";
    }
    EXPECT_EQ(rig.Ticks(), 250u);
}

TEST_F(TimerTest, AnIdleMousePollDoesNotSleepOverAWaitingKey) {
    rig.Wait(10).Keys("x");
    GetMouseCell(rig.program);
    Delay(rig.program, 40);  // the key arrives meanwhile; no poll has seen it
    GetMouseCell(rig.program);
    GetMouseCell(rig.program);
    uint8_t key = 0;
    EXPECT_TRUE(PollKey(rig.program, key));
    EXPECT_EQ(key, 'X');
    EXPECT_LE(rig.Ticks(), 41u);
}

// A loop that ends by taking a key, then the next one (the buttons' release, say): that
// one's first poll finds the buttons up at once instead of sleeping until the next input.
TEST_F(TimerTest, APollAfterAKeyWasTakenDoesNotSleep) {
    rig.Wait(10).Keys("s").Wait(500).Keys("y");
    uint8_t key = 0;
    for (;;) {
        GetMouseCell(rig.program);
        GetMouseButtons(rig.program);
        if (PollKey(rig.program, key)) break;
    }
    EXPECT_EQ(key, 'S');
    WaitForButtonsUp(rig.program);
    EXPECT_LE(rig.Ticks(), 11u);
}

// A press waits for the buttons' read; a loop that reads only the position takes nothing, and
// sleeps tick by tick as any loop that leaves input unread.
TEST_F(TimerTest, ALoopThatLeavesAPressUnreadStillSleeps) {
    rig.Wait(1).Press(10, 5);
    int polls = 0;
    while (rig.Ticks() < 20) {
        GetMouseCell(rig.program);
        KeyWaiting(rig.program);
        ASSERT_LT(++polls, 100) << "the loop spins instead of waiting";
    }
}

TEST_F(TimerTest, AnIdlePollLoopWithNothingToWaitForEndsTheTest) {
    uint8_t key = 0;
    EXPECT_THROW(
        {
            for (;;) PollKey(rig.program, key);
        },
        ScriptExhausted);
}

}  // namespace
}  // namespace kelmo
