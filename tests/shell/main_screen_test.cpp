/*
 * Checks the main screen as drawn, without running the loop: the whole picture, the caption of the
 * port button and the widths of some buttons. The fixture prepares timer, mouse and both lists but
 * leaves the drawing to the tests, so that one can choose a port first.
 */
#include "shell/main_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "lists/var_list.h"
#include "shell/program.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

static_assert(kEditTextButton.width == 13 && kArchiveArrowsButton.width == 3);
// The colour marks in braces take no cell: two blanks, "Port", a blank, "LPT1" and two blanks make
// 13.
static_assert(PortButton("  {74}P{70}ort LPT1  "_ct).width == 13);

class MainScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallTimer(p);
        ResetMouse(p);
        InitArchiveList(p);
        InitCalcList(p);
    }
    test::TestProgram rig;
    Program& p = rig.program;
};

TEST_F(MainScreenTest, FreshScreenEveryCell) {
    DrawMainScreen(p);
    test::ExpectScreen(p.host.text, "shell_main_screen");
    EXPECT_TRUE(p.host.mouse.PointerShown());
    EXPECT_EQ(p.host.video.cursor_shape, CursorShape::Hidden);
    EXPECT_GE(ReadCountdown(p, Countdown::Idle), 30000) << "the idle countdown is armed";
}

TEST_F(MainScreenTest, PortCaptionNamesThePortBetweenBlanks) {
    for (uint8_t n = kFirstSerialPort; n <= kLastPort; ++n) {
        const std::string name(PortNames[n]);
        // "USB" is one letter shorter than the other names and gets a blank, so that the button
        // keeps its width.
        const std::string padded = n == kUsbPort ? name + " " : name;
        // The length of 11 is given because the text holds zero bytes, which would end a plain C
        // string. With the name's 4 and 2 blanks that makes 17, of which 4 are colour bytes and 13
        // are seen.
        EXPECT_EQ(PortCaption(n), std::string("  \0\x74P\0\x70ort ", 11) + padded + "  ");
        EXPECT_EQ(PortCaption(n).size(), 17u) << name;
    }
}

TEST_F(MainScreenTest, PortButtonShowsTheSelectedPort) {
    p.cable.selected_port = 2;
    DrawMainScreen(p);
    std::string caption;
    // One column more than the button's 13, to take in the 0xDC cell at its right.
    for (int col = 33; col < 47; ++col) caption += char(p.host.text.At(col, 15).ch);
    EXPECT_EQ(caption, "  Port COM2  \xDC");
    EXPECT_EQ(p.host.text.At(35, 15).attr, attr::kHotKey);
}

}  // namespace
}  // namespace kelmo
