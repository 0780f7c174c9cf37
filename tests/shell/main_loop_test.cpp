/*
 * Runs the main loop on scripted keys and mouse clicks in virtual time and checks what it ran,
 * drew and left behind. A test queues its input on the rig first and calls MainLoop after that.
 * The loop returns once Exit goes through; otherwise it waits for input that never comes and
 * ScriptExhausted ends it, so that exception marks a loop that was still waiting. Command tables
 * made for the tests turn commands into console lines. Screen, console and clock carry over from
 * one run to the next within a test.
 */
#include "shell/main_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "machine/mirror.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "lists/panel.h"
#include "lists/var_list.h"
#include "platform/headless/headless_frontend.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/rig.h"
#include "tests/shell/logging_commands.h"

namespace kelmo {
namespace {

using test::kLogging;

// Takes the editor's place: the console line shows which variable was chosen, and the true result
// goes with archive_saved turning false in the test that uses it.
bool EditByLogging(Program& p, VarEntry& entry) {
    p.host.console.WriteLine("edit " + NameText(entry.name));
    return true;
}
// Only the editor is replaced; the real EditSelectedText still decides whether a variable reaches
// it.
const CommandTable kEditing = CommandsOf(
    {{main_command::kEditText, {[](Program& p) { EditSelectedText(p, EditByLogging); }}}});

class MainLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.config.joke_range = 0;  // no mirror, so that a loop left waiting ends with its script
        InstallTimer(p);
        ResetMouse(p);
        InitArchiveList(p);
        InitCalcList(p);
        // Drawing arms the idle countdown from joke_range, so the range has to be set before this
        // call.
        DrawMainScreen(p);
        // A copy of the untouched screen, compared later to show that a question or the mirror
        // left nothing behind.
        fresh = p.host.text;
    }
    // Presses and lets go of the left button on a cell, 5 ticks apart.
    test::TestProgram& ClickOn(int column, int row) {
        return rig.Press(column, row).Wait(5).Release();
    }
    test::TestProgram& DoubleClick(int column, int row, uint8_t buttons) {
        // The 100 ticks in front keep the pair apart from an earlier click; the two clicks follow
        // each other after 5.
        return rig.Wait(100).Click(column, row, buttons).Wait(5).Click(column, row, buttons);
    }
    // A failed ASSERT in here leaves only this helper, and the calling test goes on.
    void AddVariable(VarList& list, const char* name, uint8_t type) {
        VarEntry e;
        e.name = MakeVarName(name);
        e.type = type;
        e.size = 10;
        ASSERT_TRUE(InsertVariable(p.devices.heap, list, std::move(e)));
    }
    test::TestProgram rig;
    // Declared after rig because it refers into it, and members are initialised in the order of
    // declaration.
    Program& p = rig.program;
    TextPage fresh;
};

TEST_F(MainLoopTest, ExitWithSavedArchiveQuitsAtOnce) {
    rig.Keys("x");
    MainLoop(p);
    EXPECT_EQ(rig.Ticks(), 20u) << "only the button's pressed look";
    EXPECT_EQ(p.host.text.cells, fresh.cells) << "no question asked";
}

TEST_F(MainLoopTest, ExitWithUnsavedArchiveAsks) {
    p.flags.archive_saved = false;
    rig.Keys("X");
    // With no answer scripted, the question's own wait runs out of input and leaves it on the
    // screen to be read.
    EXPECT_THROW(MainLoop(p), ScriptExhausted) << "the question waits";
    EXPECT_NE(test::RowText(p.host.text, 9).find("Quit Kelmo!"), std::string::npos);
    EXPECT_NE(test::RowText(p.host.text, 11).find("Archive not saved. Quit now ?"),
              std::string::npos);
}

// Each "no" ends in the loop's own wait, with the question closed.
TEST_F(MainLoopTest, NoReturnsToTheLoopAndYesQuits) {
    struct Case {
        const char* how;
        void (*say_no)(test::TestProgram&);
    };
    const Case cases[] = {
        {"N", [](test::TestProgram& r) { r.Keys("N"); }},
        {"n", [](test::TestProgram& r) { r.Keys("n"); }},
        {"the No button", [](test::TestProgram& r) { r.Press(45, 13).Wait(5).Release(); }},
    };
    p.flags.archive_saved = false;
    for (const Case& c : cases) {
        // A "no" leaves archive_saved false, so the next round is asked again without setting the
        // flag anew.
        rig.Wait(100).Keys("X").Wait(10);
        c.say_no(rig);
        EXPECT_THROW(MainLoop(p), ScriptExhausted) << c.how;
        EXPECT_EQ(p.host.text.cells, fresh.cells) << c.how;
        EXPECT_EQ(p.screen.level, 0) << c.how;
        EXPECT_FALSE(p.flags.archive_saved) << c.how;
    }
    rig.Wait(100).Keys("X").Wait(10).Keys("Y");
    MainLoop(p);
    // A used-up script shows that the Y was read and that the loop did not quit before it.
    EXPECT_TRUE(rig.frontend.ScriptDone());
    EXPECT_EQ(p.screen.level, 0);
}

TEST_F(MainLoopTest, ButtonsAndHotKeysRunTheirCommands) {
    // Eight keys at 20 ticks take 160, so the wait of 300 lets the last button come up before the
    // first click.
    rig.Keys("ETDPLSe").Key({0xFF, 0}).Wait(300);  // each key holds its button 20 ticks
    ClickOn(31, 3).Wait(100);
    ClickOn(45, 9).Wait(100);
    ClickOn(34, 5).Wait(100);  // the Delete label beside the arrows: no button
    // Q, Z and Esc add no line to the log, and X ends the loop. The ten lines expected are eight
    // from the keys and two from the clicks on buttons.
    rig.Keys("QZ").Key(test::kEsc).Wait(10).Keys("X");
    MainLoop(p, kLogging);
    EXPECT_EQ(rig.console.Text(), "10\n11\n12\n13\n14\n15\n10\n1\n1\n11\n");
}

TEST_F(MainLoopTest, SendRunsOnlyOnceTheDirectoryWasRead) {
    ClickOn(46, 3).Wait(100).Keys("X");
    MainLoop(p, kLogging);
    EXPECT_EQ(rig.console.Text(), "") << "nothing before a directory";
    EXPECT_EQ(p.host.text.cells, fresh.cells);

    // Setting the flag by hand stands in for reading a directory. The first run logged nothing, so
    // the console then holds the "2" alone.
    p.calc_dir_valid = true;
    rig.Wait(100);
    ClickOn(46, 3).Wait(100).Keys("X");
    MainLoop(p, kLogging);
    EXPECT_EQ(rig.console.Text(), "2\n");
}

TEST_F(MainLoopTest, EditTextTakesTheOneSelectedTextVariable) {
    ASSERT_EQ(InsertFolder(p.devices.heap, p.archive, MakeVarName("main")), FolderInsert::Entered);
    AddVariable(p.archive, "a", var_type::kText);
    AddVariable(p.archive, "b", var_type::kText);
    AddVariable(p.archive, "c", 0x0C);  // STR
    ASSERT_EQ(InsertFolder(p.devices.heap, p.archive, MakeVarName("solo")), FolderInsert::Created);
    // The first call only creates the folder; this second one enters it, so that "t" lands in
    // "solo" and not in "main".
    ASSERT_EQ(InsertFolder(p.devices.heap, p.archive, MakeVarName("solo")), FolderInsert::Entered);
    AddVariable(p.archive, "t", var_type::kText);
    struct Case {
        std::vector<int> selected_slots;  // of the shown table; in a folder slot 1 is ".."
        bool in_folder_list;
        std::string edited;
    };
    const Case cases[] = {
        {{2}, false, "edit a       \n"},
        {{3}, false, "edit b       \n"},
        {{2, 3}, false, ""},
        {{4}, false, ""},
        {{}, false, ""},
        {{2}, true, ""},  // "solo": one variable selected, but no TEXT line shown
    };
    for (const Case& c : cases) {
        const std::string where = (c.in_folder_list ? "folder list, slots" : "main, slots") +
                                  ::testing::PrintToString(c.selected_slots);
        // Folder 0 is the list of folders and 1 is "main". Slot 2 is therefore "a" inside "main"
        // but "solo" in the list.
        p.archive.folder = c.in_folder_list ? 0 : 1;
        SelectAll(p, p.archive, Mark::Off);
        for (int slot : c.selected_slots)
            EntryAt(p.archive, p.archive.folder, slot)->selected = true;
        // The marks above were set straight on the entries, so the panel is drawn again to agree
        // with them.
        DrawPanel(p, p.archive, PanelPart::WithStatus);
        p.flags.archive_saved = true;
        // The console keeps the lines of earlier cases; only what comes after this length belongs
        // to the present one.
        const size_t logged = rig.console.Text().size();
        rig.Wait(10).Keys("E");
        EXPECT_THROW(MainLoop(p, kEditing), ScriptExhausted);
        EXPECT_EQ(rig.console.Text().substr(logged), c.edited) << where;
        // The archive counts as changed exactly when the editor ran, so a refused selection must
        // leave the flag true.
        EXPECT_EQ(p.flags.archive_saved, c.edited.empty()) << where;
        EXPECT_TRUE(p.host.mouse.PointerShown()) << where;
    }
}

TEST_F(MainLoopTest, F10ResetsTheMouseDriver) {
    // A narrow window and a hidden pointer are the two settings the reset has to undo.
    SetMouseWindow(p, 10, 10, 20, 20);
    HideMouse(p);
    rig.Key(test::FunctionKey(10)).Wait(10).Keys("X");
    MainLoop(p);
    EXPECT_TRUE(p.host.mouse.PointerShown());
    // The far corner lies outside the 10 to 20 window and could not be reported if that still
    // held.
    p.host.mouse.Feed({639, 199, 0});
    EXPECT_EQ(p.host.mouse.ReadPosition(), (MouseReport{639, 199, 0})) << "the whole screen again";
}

TEST_F(MainLoopTest, DoubleClickOnTheTitleRowSelectsAndClearsThePanelBelow) {
    ASSERT_EQ(InsertFolder(p.devices.heap, p.archive, MakeVarName("docs")), FolderInsert::Created);
    ASSERT_EQ(InsertFolder(p.devices.heap, p.calc, MakeVarName("main")), FolderInsert::Created);
    DrawPanel(p, p.calc, PanelPart::WithStatus);
    struct Case {
        int column;
        bool archive;  // else the calculator panel
    };
    // True when each folder's mark equals the flag. An empty list would pass either way, which is
    // why both lists are given a folder first.
    const auto all = [](const VarList& list, bool flag) {
        for (int slot = 1; slot <= FolderCount(list); ++slot)
            if (EntryAt(list, 0, slot)->selected != flag) return false;
        return true;
    };
    // Columns 39 and 40 are the last of the archive's half and the first of the calculator's, so
    // they pin the border between the panels.
    for (const Case c : {Case{2, true}, Case{39, true}, Case{40, false}, Case{79, false}}) {
        VarList& hit = c.archive ? p.archive : p.calc;
        VarList& other = c.archive ? p.calc : p.archive;
        DoubleClick(c.column, 0, mouse_button::kLeft);
        EXPECT_THROW(MainLoop(p), ScriptExhausted);
        EXPECT_TRUE(all(hit, true)) << "left, column " << c.column;
        EXPECT_TRUE(all(other, false)) << "left, column " << c.column;
        EXPECT_EQ(p.host.text.At(hit.listColumn, 1).attr, attr::kSelected) << c.column;
        // The right double click also clears the marks for the next round, which expects the other
        // panel to be unmarked.
        DoubleClick(c.column, 0, mouse_button::kRight);
        EXPECT_THROW(MainLoop(p), ScriptExhausted);
        EXPECT_TRUE(all(hit, false)) << "right, column " << c.column;
    }
    DoubleClick(10, 1, mouse_button::kRight);
    EXPECT_THROW(MainLoop(p), ScriptExhausted);
    EXPECT_FALSE(EntryAt(p.archive, 0, 1)->selected) << "a right double click below the title";
}

TEST_F(MainLoopTest, MirrorNeverRunsWithJokeRangeZero) {
    rig.Wait(60000).Keys("X");
    MainLoop(p);
    // The 60000 ticks waited and the 20 of the Exit button; a mirror run in between would add its
    // own.
    EXPECT_EQ(rig.Ticks(), 60020u);
    EXPECT_EQ(p.host.text.cells, fresh.cells);
}

// With the mirror on, the loop's waits always have a deadline, so a script that ends does not
// end the loop: the rig's cap of virtual time does, and the test fails instead of hanging.
TEST_F(MainLoopTest, LoopOutlivingItsScriptStopsAtTheTimeCap) {
    p.config.joke_range = 100;
    // The cap is in nanoseconds: 60 seconds, which at 100 ticks a second are the 6000 ticks
    // checked below.
    rig.frontend.SetTimeCap(60 * 1'000'000'000LL);
    rig.Keys("q");
    EXPECT_THAT([&] { MainLoop(p); },
                ::testing::ThrowsMessage<VirtualTimeCapReached>(
                    ::testing::HasSubstr("1 scripted events given, none left")));
    EXPECT_LE(rig.Ticks(), 6000u);
}

TEST_F(MainLoopTest, MirrorRunsOneToTwoSecondsAfterEachRedraw) {
    p.config.joke_range = 100;
    DrawMainScreen(p);
    const uint16_t first = ReadCountdown(p, Countdown::Idle);
    ASSERT_GE(first, 100);
    ASSERT_LE(first, 199);
    // The Exit button's 20 ticks come on top, so the run ends 10 ticks short of the countdown.
    // With 150 armed, it waits 120 and ends at 140.
    rig.Wait(static_cast<uint16_t>(first - 30)).Keys("X");
    MainLoop(p);
    EXPECT_EQ(rig.Ticks(), first - 10u) << "no mirror before the countdown ran out";

    DrawMainScreen(p);
    const uint64_t drawn = rig.Ticks();
    const uint16_t armed = ReadCountdown(p, Countdown::Idle);
    // X comes one tick after the countdown runs out, while the mirror is running, and is read only
    // when that is over. The total is thus the countdown, the mirror and the button's 20 ticks,
    // without the extra one.
    rig.Wait(static_cast<uint16_t>(armed + 1)).Keys("X");
    MainLoop(p);
    EXPECT_EQ(rig.Ticks(), drawn + armed + kMirrorTicks + 20) << "the mirror held the loop";
    EXPECT_EQ(p.host.text.cells, fresh.cells) << "drawn again after the mirror";
    const uint16_t rearmed = ReadCountdown(p, Countdown::Idle);
    // The redraw after the mirror arms 100 to 199 again, and the Exit button has used up 20 of
    // them by now.
    EXPECT_GE(rearmed, 100 - 20);
    EXPECT_LE(rearmed, 199 - 20) << "armed anew by the redraw";
    EXPECT_TRUE(p.host.mouse.PointerShown());
    // Hides and shows must balance across the mirror; a surplus show would keep the pointer
    // visible after this single hide.
    HideMouse(p);
    EXPECT_FALSE(p.host.mouse.PointerShown()) << "one hide still hides the pointer";
}

}  // namespace
}  // namespace kelmo
