/*
 * Plays keys and mouse actions queued on the rig against the button bars and the message box, then
 * judges the returned slot number, the ticks spent and the cells left on the text page. The
 * fixture readies timer, mouse and page before a test, and a script has to be queued before the
 * call that is to read it. A call still waiting when its script ends throws ScriptExhausted, which
 * lets a test look at the screen in the middle of a wait.
 */
#include "ui/buttons.h"

#include <gtest/gtest.h>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "platform/headless/headless_frontend.h"
#include "tests/rig/rig.h"
#include "ui/screen.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

// The mouse tests rely on these widths: columns 30 and 36 both count as on Yes, which is seven
// columns from edge to edge.
static_assert(kYesButton.width == 7 && kNoButton.width == 6);
static_assert(kOverwriteButton.width == 11 && kRenameButton.width == 8 && kSkipButton.width == 6);

class ButtonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallTimer(ui);
        ResetMouse(ui);
        ClearScreen(ui, attr::kBackground);
    }
    // A left press as the caller's loop reads it: cell first, then the buttons.
    uint8_t HitAfterPress() {
        const MouseCell cell = GetMouseCell(ui);
        EXPECT_EQ(GetMouseButtons(ui), mouse_button::kLeft);
        // Key 0 chooses neither button, so the result comes from the mouse alone.
        return HitButtonBar(ui, YesNoBar, cell.column, cell.row, 0);
    }
    uint8_t Quit() {
        return MessageBox(ui, "Quit Kelmo!", "Archive not saved. Quit now ?", YesNoBar);
    }
    // Must stand before ui, which refers into it, as members are initialised in the order of
    // declaration.
    test::TestProgram rig;
    UiContext& ui = rig.program;
};

TEST_F(ButtonsTest, RaisedAndPressedLooks) {
    DrawButtonBar(ui, ConflictBar);
    DrawPressedButton(ui, kRenameButton);
    test::ExpectScreen(ui.host.text, "ui_conflict_bar_rename_pressed");
}

TEST_F(ButtonsTest, HotKeysChooseTheirButtonAfterTwentyTicksPressed) {
    DrawButtonBar(ui, YesNoBar);
    const TextPage raised = ui.host.text;
    struct Case {
        uint8_t key;
        uint8_t want;
    };
    for (const Case c : {Case{'Y', 1}, Case{'N', 2}}) {
        // The clock runs on between the cases, so the 20 ticks are counted from here and not from
        // zero.
        const uint64_t start = rig.Ticks();
        EXPECT_EQ(HitButtonBar(ui, YesNoBar, 0, 0, c.key), c.want) << "key " << c.key;
        EXPECT_EQ(rig.Ticks() - start, 20u) << "key " << c.key;
        EXPECT_EQ(ui.host.text.cells, raised.cells) << "raised again after key " << c.key;
    }
}

TEST_F(ButtonsTest, KeyOfNoButtonReturnsZeroAndDrawsNothing) {
    const TextPage before = ui.host.text;
    // The small y finds no button here, though MessageBox takes it as Yes: HitButtonBar compares
    // the key as it is given.
    for (const uint8_t key : {uint8_t{0x1B}, uint8_t{'y'}, uint8_t{'Q'}, uint8_t{0xFF}}) {
        EXPECT_EQ(HitButtonBar(ui, YesNoBar, 0, 0, key), 0) << "key " << int(key);
    }
    EXPECT_EQ(ui.host.text.cells, before.cells);
    EXPECT_EQ(rig.Ticks(), 0u);
}

TEST_F(ButtonsTest, SharedHotKeyChoosesTheLowerSlot) {
    static constexpr Button kArrow = MakeButton(31, 3, "{74}<{70}<<"_ct, kNoHotKey);
    static constexpr Button kOther = MakeButton(45, 3, "{70}>>{74}>"_ct, kNoHotKey);
    // The result is the slot number given here, 2 or 5, not the button's place in the list.
    static constexpr ButtonBar kBar = BarOf({{2, &kArrow}, {5, &kOther}});
    EXPECT_EQ(HitButtonBar(ui, kBar, 0, 0, kNoHotKey), 2);
}

TEST_F(ButtonsTest, PressDraggedOffChoosesNothingAndDraggedBackChooses) {
    DrawButtonBar(ui, YesNoBar);
    const TextPage raised = ui.host.text;
    rig.Press(32, 13).Wait(5).MoveTo(32, 12).Wait(5).Release();
    EXPECT_EQ(HitAfterPress(), 0);
    EXPECT_EQ(ui.host.text.cells, raised.cells);

    rig.Wait(100).Press(32, 13).Wait(5).MoveTo(20, 13).Wait(5).MoveTo(36, 13).Wait(5).Release();
    // HitAfterPress reads the mouse once and does not wait for a press, so the clock has to be
    // carried on to it first.
    Delay(ui, 100);
    EXPECT_EQ(HitAfterPress(), 1);
    EXPECT_EQ(ui.host.text.cells, raised.cells);
}

TEST_F(ButtonsTest, PressShowsThePressedLookWhileHeldOnTheButton) {
    DrawButtonBar(ui, YesNoBar);
    const TextPage raised = ui.host.text;
    DrawPressedButton(ui, kYesButton);
    const TextPage pressed = ui.host.text;
    // With the raised look put back, a pressed button at the end can have been drawn by
    // HitButtonBar alone.
    ui.host.text = raised;
    // The release never comes: the program waits in the press, showing it. Without a double-click
    // window no countdown runs, so the wait ends with the script.
    ui.config.double_clic_delay = 0;
    rig.Press(30, 13);
    EXPECT_THROW(HitAfterPress(), ScriptExhausted);
    EXPECT_EQ(ui.host.text.cells, pressed.cells);
}

TEST_F(ButtonsTest, MessageBoxLayoutIgnoresEsc) {
    rig.Key(test::kEsc);
    EXPECT_THROW(Quit(), ScriptExhausted) << "only a button ends the box";
    test::ExpectScreen(ui.host.text, "ui_message_box_quit");
}

TEST_F(ButtonsTest, MessageBoxAnswers) {
    struct Case {
        const char* how;
        // A plain function pointer, so the lambdas capture nothing and get the rig as their
        // argument.
        void (*script)(test::TestProgram&);
        uint8_t want;
    };
    const Case cases[] = {
        {"Y", [](test::TestProgram& r) { r.Keys("Y"); }, 1},
        {"y", [](test::TestProgram& r) { r.Keys("y"); }, 1},
        {"N", [](test::TestProgram& r) { r.Keys("N"); }, 2},
        {"n", [](test::TestProgram& r) { r.Keys("n"); }, 2},
        {"Esc then n", [](test::TestProgram& r) { r.Key(test::kEsc).Wait(5).Keys("n"); }, 2},
        {"click on Yes", [](test::TestProgram& r) { r.Press(31, 13).Wait(5).Release(); }, 1},
        {"click on No", [](test::TestProgram& r) { r.Press(48, 13).Wait(5).Release(); }, 2},
        {"click beside the buttons, then Yes",
         [](test::TestProgram& r) {
             // Column 40 lies between the two buttons: the first click leaves the box waiting, and
             // the second, on column 30, answers it.
             r.Press(40, 13).Wait(5).Release().Wait(60).Press(30, 13).Wait(5).Release();
         },
         1},
    };
    for (const Case& c : cases) {
        ClearScreen(ui, attr::kBackground);
        const TextPage before = ui.host.text;
        rig.Wait(100);
        c.script(rig);
        EXPECT_EQ(Quit(), c.want) << c.how;
        EXPECT_EQ(ui.host.text.cells, before.cells) << c.how;
        EXPECT_EQ(ui.screen.level, 0) << c.how;
    }
}

TEST_F(ButtonsTest, MessageBoxTooWideIsNotShown) {
    const TextPage before = ui.host.text;
    // The widest window has 76 columns, so 77 characters cannot fit. The 0 is no button's answer,
    // and with no key queued a box that did open would throw.
    EXPECT_EQ(MessageBox(ui, "Too wide", std::string(77, 'x'), YesNoBar), 0);
    EXPECT_EQ(ui.host.text.cells, before.cells);
}

}  // namespace
}  // namespace kelmo
