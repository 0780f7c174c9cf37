#include "machine/mouse.h"

#include <gtest/gtest.h>

#include "machine/timer.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTimer(rig.program);
        ResetMouse(rig.program);
    }
    // One poll as the command loop makes it.
    uint8_t Poll() {
        GetMouseCell(rig.program);
        return GetMouseButtons(rig.program);
    }
    test::TestProgram rig;
};

// Time passes for the program only while it waits: the tests wait with Delay between polls.
TEST_F(MouseTest, SinglePressAndTheWindowRunningOut) {
    rig.Press(10, 5);
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Poll(), 1);
    rig.Release();
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(rig.program.devices.mouse.click_state, ClickState::FirstReleased);
    Delay(rig.program, 51);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(rig.program.devices.mouse.click_state, ClickState::Idle);
}

// The terminal's input is taken in at each read: a press that comes in between the poll's read
// of the cell and its read of the buttons belongs to the next poll, at its own cell.
TEST_F(MouseTest, APressArrivingBetweenTheTwoReadsIsJudgedAtItsOwnCell) {
    Machine& m = rig.program;
    EXPECT_EQ(GetMouseCell(m), (MouseCell{40, 12}));
    m.host.DeliverMouse({10 * kMouseUnitsPerCell, 5 * kMouseUnitsPerCell, 1});
    EXPECT_EQ(GetMouseButtons(m), 0) << "not a press at 40,12";
    EXPECT_EQ(GetMouseCell(m), (MouseCell{10, 5}));
    EXPECT_EQ(GetMouseButtons(m), 1);
    EXPECT_EQ(m.devices.mouse.first_click_cell, (MouseCell{10, 5})) << "a double click's place";
}

TEST_F(MouseTest, DoubleClickReportedOnceThenZeroUntilRelease) {
    rig.Click(10, 5);
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Poll(), 0);
    Delay(rig.program, 20);
    rig.Press(10, 5);
    EXPECT_EQ(Poll(), 0x81);
    EXPECT_EQ(Poll(), 0);
    Delay(rig.program, 5);
    rig.Release();
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(ReadCountdown(rig.program, Countdown::DoubleClick), 0) << "release ends the click";
    rig.Press(10, 5);
    EXPECT_EQ(Poll(), 1) << "a third press starts a new click";
}

TEST_F(MouseTest, SecondPressElsewhereOrWithOtherButtonsIsOrdinary) {
    struct Case {
        int column;
        uint8_t buttons;
        uint8_t want;
    };
    for (const Case c : {Case{11, 1, 1}, Case{10, 2, 2}}) {
        rig.Click(10, 5);
        EXPECT_EQ(Poll(), 1);
        EXPECT_EQ(Poll(), 0);
        Delay(rig.program, 10);
        rig.Press(c.column, 5, c.buttons);
        EXPECT_EQ(Poll(), c.want) << "column " << c.column;
        rig.Release();
        Poll();
        Delay(rig.program, 100);
    }
}

TEST_F(MouseTest, SecondPressHeldPastTheWindowBecomesAPlainPress) {
    rig.Click(10, 5);
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Poll(), 0);
    Delay(rig.program, 45);
    rig.Press(10, 5);
    EXPECT_EQ(Poll(), 0x81);
    Delay(rig.program, 10);  // still held when the 50 ticks have run out
    EXPECT_EQ(Poll(), 1);
}

TEST_F(MouseTest, NoDoubleClickWithDelayZero) {
    rig.program.config.double_clic_delay = 0;
    rig.Click(10, 5).Press(10, 5);
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Poll(), 1);
}

TEST_F(MouseTest, CellsAndWindow) {
    rig.MoveTo(79, 24);
    EXPECT_EQ(GetMouseCell(rig.program), (MouseCell{79, 24}));
    SetMouseWindow(rig.program, 34, 10, 45, 14);
    EXPECT_EQ(GetMouseCell(rig.program), (MouseCell{45, 14}));
    rig.MoveTo(0, 0);
    EXPECT_EQ(GetMouseCell(rig.program), (MouseCell{34, 10}));
    SetMouseWindow(rig.program, 0, 0, 79, 24);
    rig.MoveTo(0, 0);
    EXPECT_EQ(GetMouseCell(rig.program), (MouseCell{0, 0}));
}

TEST_F(MouseTest, AWaitForReleaseSleepsUntilTheRelease) {
    rig.Press(3, 3).Wait(500).Release();
    ASSERT_EQ(Poll(), 1);
    int polls = 0;
    // The held button starts a new click each time the double-click window runs out, so the
    // loop wakes every 50 ticks; it must not wake more often than that.
    while (Poll() != 0) ASSERT_LT(++polls, 25) << "the loop spins instead of waiting";
    EXPECT_EQ(rig.Ticks(), 500u);
}

}  // namespace
}  // namespace kelmo
