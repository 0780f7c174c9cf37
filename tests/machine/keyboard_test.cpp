#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include "machine/timer.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

struct KeyCase {
    Keystroke typed;
    uint8_t read_key_code;
    uint8_t poll_key;
};

TEST(KeyCodes, ReadKeyCodeAndPollKey) {
    const KeyCase cases[] = {
        {{'q', 0x10}, 0x71, 0x51},
        {{'Q', 0x10}, 0x51, 0x51},
        {{'z', 0x2C}, 0x7A, 0x5A},
        {{'{', 0x1A}, 0x7B, 0x7B},  // just past z: unchanged
        {{'`', 0x29}, 0x60, 0x60},  // just before a
        {test::FunctionKey(10), 0xC4, 0xC4},
        {test::FunctionKey(1), 0xBB, 0xBB},
        {test::Extended(scan::kUp), 0xC8, 0xC8},
        {test::Extended(scan::kDel), 0xD3, 0xD3},
        {test::Alt('x'), 0xAD, 0xAD},
        {test::kEnter, 0x0D, 0x0D},
        {test::kEsc, 0x1B, 0x1B},
        {{0xC4, 0}, 0xC4, 0xC4},  // Alt+196 on the keypad: the same code as F10
        {{0xE1, 0}, 0xE1, 0xE1},
    };
    for (const auto& c : cases) {
        test::TestProgram rig;
        rig.Key(c.typed).Key(c.typed);
        EXPECT_EQ(ReadKeyCode(rig.program), c.read_key_code) << "ch " << int{c.typed.ch};
        uint8_t key = 0;
        EXPECT_TRUE(PollKey(rig.program, key));
        EXPECT_EQ(key, c.poll_key) << "ch " << int{c.typed.ch};
    }
}

TEST(KeyCodes, PollKeyWithNothingWaitingDoesNotWait) {
    test::TestProgram rig;
    uint8_t key = 0xFF;
    EXPECT_FALSE(PollKey(rig.program, key));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(rig.clock.Now(), 0);
}

TEST(KeyCodes, KeyWaitingLeavesTheKeyAndReadKeyCodeWaitsForOne) {
    test::TestProgram rig;
    InstallTimer(rig.program);
    rig.Wait(30).Keys("a");
    EXPECT_FALSE(KeyWaiting(rig.program));
    EXPECT_EQ(ReadKeyCode(rig.program), 'a');
    EXPECT_EQ(rig.Ticks(), 30u) << "ReadKeyCode waits for the key's time";
    rig.Keys("b");
    EXPECT_TRUE(KeyWaiting(rig.program));
    EXPECT_TRUE(KeyWaiting(rig.program));
    EXPECT_EQ(ReadKeyCode(rig.program), 'b');
}

TEST(KeyCodes, AOneOffLookNeverSleepsWhereALoopsPollWould) {
    test::TestProgram rig;
    InstallTimer(rig.program);
    SetCountdown(rig.program, Countdown::Idle, 500);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(KeyInBuffer(rig.program));
    EXPECT_EQ(rig.clock.Now(), 0);
    EXPECT_FALSE(KeyWaiting(rig.program));
    EXPECT_FALSE(KeyWaiting(rig.program));
    EXPECT_EQ(rig.Ticks(), 500u) << "the loop's second poll sleeps until the countdown ends";
}

}  // namespace
}  // namespace kelmo
