// The host's input side: nothing typed is lost, and every mouse press and release reaches a
// reader in order.
#include <gtest/gtest.h>

#include "platform/keyboard_buffer.h"
#include "platform/mouse_driver.h"

namespace kelmo {
namespace {

// The queue keeps all 40 keys while BiosCount reports no more than kCapacity. Letters repeat after
// 26, so key 26 is "a" again and the last one "n". Peek must show the key that the next Pop takes.
TEST(KeyboardBuffer, APasteLargerThanTheBiosBufferLosesNothing) {
    KeyboardBuffer kb;
    for (int i = 0; i < 40; ++i) kb.Push({static_cast<uint8_t>('a' + i % 26), 0});
    EXPECT_EQ(kb.BiosCount(), KeyboardBuffer::kCapacity);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(kb.Peek()->ch, 'a' + i % 26);
        ASSERT_EQ(kb.Pop()->ch, 'a' + i % 26);
    }
    EXPECT_TRUE(kb.Empty());
    EXPECT_EQ(kb.Pop(), std::nullopt);
}

// Upper and lower case share a code, and a character that is not a letter gives 0.
TEST(KeyboardBuffer, ScanCodesOfLetters) {
    EXPECT_EQ(scan::OfLetter('q'), 0x10);
    EXPECT_EQ(scan::OfLetter('A'), 0x1E);
    EXPECT_EQ(scan::OfLetter('m'), 0x32);
    EXPECT_EQ(scan::OfLetter('1'), 0);
}

TEST(MouseDriver, PressAndReleaseInOneReadReachTwoButtonReads) {
    MouseDriver mouse;
    mouse.Feed({80, 40, 1});
    mouse.Feed({80, 40, 0});
    // Reading the position does not take the press: the report still carries the buttons as last
    // read, here 0. Each ReadButtons then hands over one change, first the press and then the
    // release.
    EXPECT_EQ(mouse.ReadPosition(), (MouseReport{80, 40, 0}));
    EXPECT_EQ(mouse.ReadButtons(), 1);
    EXPECT_EQ(mouse.ReadPosition().x, 80);
    EXPECT_EQ(mouse.ReadButtons(), 0);
    EXPECT_FALSE(mouse.ChangePending());
}

TEST(MouseDriver, MotionIsMergedButNeverSkipsAButtonChange) {
    MouseDriver mouse;
    mouse.Feed({8, 8, 0});
    mouse.Feed({16, 8, 0});
    mouse.Feed({24, 8, 1});  // press at a new cell
    mouse.Feed({32, 8, 1});  // drag
    mouse.Feed({40, 8, 0});  // release further on
    // The moves to 8 and 16 are merged, and reading stops at 24, where the press happened. Once
    // the press is taken, the drag to 32 merges into the release at 40.
    EXPECT_EQ(mouse.ReadPosition().x, 24) << "the cell read before the press is the press's";
    EXPECT_EQ(mouse.ReadButtons(), 1);
    EXPECT_EQ(mouse.ReadPosition().x, 40);
    EXPECT_EQ(mouse.ReadButtons(), 0);
}

// A poll reads the place, then the buttons, taking in the terminal's input before each read.
TEST(MouseDriver, APressFedBetweenThePlaceAndTheButtonsWaitsForItsOwnPlace) {
    MouseDriver mouse;
    mouse.Feed({8, 8, 0});
    EXPECT_EQ(mouse.ReadPosition().x, 8);
    mouse.Feed({80, 40, 1});  // arrives between the two reads
    EXPECT_EQ(mouse.ReadButtons(), 0) << "not judged at the place read before it";
    EXPECT_EQ(mouse.ReadPosition(), (MouseReport{80, 40, 0}));
    EXPECT_EQ(mouse.ReadButtons(), 1);
    mouse.Feed({80, 40, 0});
    // No position is read between the press and this read, yet the release comes through.
    EXPECT_EQ(mouse.ReadButtons(), 0) << "a reader of the buttons alone sees the release";
}

TEST(MouseDriver, WheelTurnsAtOnePlaceAddUpInTheRange) {
    MouseDriver mouse;
    mouse.SetVerticalRange(0, 14 * 8);
    mouse.FeedWheel({80, 40, -1});
    mouse.FeedWheel({80, 40, -1});
    // The row 199 is held to the range's 14 * 8 = 112. That is another place than row 40, so this
    // turn starts a report of its own and is not added to the -2.
    mouse.FeedWheel({80, 199, 1});
    WheelReport report;
    ASSERT_TRUE(mouse.TakeWheel(report));
    EXPECT_EQ(report, (WheelReport{80, 40, -2}));
    ASSERT_TRUE(mouse.TakeWheel(report));
    EXPECT_EQ(report, (WheelReport{80, 14 * 8, 1}));
    EXPECT_FALSE(mouse.TakeWheel(report));
    EXPECT_FALSE(mouse.ChangePending()) << "the wheel moves neither the pointer nor the buttons";
}

TEST(MouseDriver, RangeClampsAndResetRestores) {
    MouseDriver mouse;
    mouse.SetHorizontalRange(34 * 8, 45 * 8);
    mouse.SetVerticalRange(10 * 8, 14 * 8);
    mouse.Feed({0, 199, 0});
    // The range is 272 to 360 across and 80 to 112 down: (0, 199) becomes (272, 112), and (639, 0)
    // below becomes (360, 80).
    EXPECT_EQ(mouse.ReadPosition(), (MouseReport{34 * 8, 14 * 8, 0}));
    mouse.Feed({639, 0, 0});
    EXPECT_EQ(mouse.ReadPosition(), (MouseReport{45 * 8, 10 * 8, 0}));
    mouse.Reset();
    mouse.Feed({639, 199, 0});
    EXPECT_EQ(mouse.ReadPosition(), (MouseReport{639, 199, 0}));
}

TEST(MouseDriver, PointerStandsWherePendingMotionTookItWithoutTakingAnything) {
    MouseDriver mouse;
    EXPECT_EQ(mouse.PointerNow(), (MouseReport{320, 100, 0})) << "nothing pending";
    mouse.SetVerticalRange(0, 14 * 8);
    mouse.Feed({80, 40, 0});
    mouse.Feed({200, 40, 1});
    mouse.Feed({300, 199, 1});
    // PointerNow looks past the press to the newest report, (300, 199), with its row held to 112.
    // ReadPosition afterwards still stops at the press, at (200, 40), so looking has taken nothing
    // from the queue.
    EXPECT_EQ(mouse.PointerNow(), (MouseReport{300, 14 * 8, 0}))
        << "the last report's place, in the range; the buttons as read";
    EXPECT_EQ(mouse.ReadPosition(), (MouseReport{200, 40, 0})) << "the reader still sees the press";
    EXPECT_EQ(mouse.ReadButtons(), 1);
}

TEST(MouseDriver, ShowAndHideNest) {
    MouseDriver mouse;
    EXPECT_FALSE(mouse.PointerShown()) << "hidden after a reset";
    mouse.Show();
    EXPECT_TRUE(mouse.PointerShown());
    // Two hides need two shows. The count behaves like one that starts at -1 and never passes 0:
    // these calls take it from 0 to -2, one show brings it to -1, still hidden, and the next to 0.
    mouse.Hide();
    mouse.Hide();
    mouse.Show();
    EXPECT_FALSE(mouse.PointerShown());
    mouse.Show();
    EXPECT_TRUE(mouse.PointerShown());
    mouse.Show();
    mouse.Hide();
    EXPECT_FALSE(mouse.PointerShown()) << "a show of a shown pointer is not counted";
}

}  // namespace
}  // namespace kelmo
