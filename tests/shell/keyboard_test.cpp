// The main screen from the keyboard and the mouse wheel: focus, the cursor line, and the keys
// that reach the same functions as the mouse.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "lists/panel.h"
#include "lists/var_list.h"
#include "platform/headless/headless_frontend.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/rig.h"
#include "tests/shell/logging_commands.h"

namespace kelmo {
namespace {

constexpr Keystroke kUp = test::Extended(scan::kUp), kDown = test::Extended(scan::kDown),
                    kPgUp = test::Extended(scan::kPgUp), kPgDn = test::Extended(scan::kPgDn),
                    kHome = test::Extended(scan::kHome), kEnd = test::Extended(scan::kEnd),
                    kLeft = test::Extended(scan::kLeft), kRight = test::Extended(scan::kRight),
                    kIns = test::Extended(scan::kIns), kDel = test::Extended(scan::kDel),
                    kSpace{' ', 0x39};
constexpr uint8_t kCursor = 0xF1, kSelectedCursor = 0xF4;  // the line's colours inverted

using test::kLogging;

// The archive shows folder "main" of 40 variables of sizes 1 to 40 (slots 2 to 41 after ".."),
// and holds folder "docs" of two; the calculator panel lists 30 folders.
class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override { Prepare(p); }
    // Static, so that tests can bring further programs to the same state. The ASSERTs need a void
    // function and, when they fail, leave just that function, not the test.
    static void Prepare(Program& q) {
        q.config.joke_range = 0;
        InstallTimer(q);
        ResetMouse(q);
        InitArchiveList(q);
        InitCalcList(q);
        ASSERT_TRUE(EnterFolder(q.devices.heap, q.archive, MakeVarName("docs")));
        AddVariables(q, q.archive, 2);
        // Entered last, so main is the folder in view. In the folder list docs is 1 and main 2,
        // the numbers the tests below expect.
        ASSERT_TRUE(EnterFolder(q.devices.heap, q.archive, MakeVarName("main")));
        AddVariables(q, q.archive, 40);
        for (int i = 0; i < 30; ++i) {
            const std::string name = "f" + std::to_string(10 + i);
            ASSERT_NE(InsertFolder(q.devices.heap, q.calc, MakeVarName(name.c_str())),
                      FolderInsert::Refused);
        }
        // Folder 0 is the list of folders itself. This is set before drawing so that the screen
        // shows the panel in this state.
        q.calc.folder = 0;
        q.calc_dir_valid = true;
        DrawMainScreen(q);
    }
    static void AddVariables(Program& q, VarList& list, int count) {
        for (int i = 0; i < count; ++i) {
            VarEntry e;
            e.name = MakeVarName(("v" + std::to_string(10 + i)).c_str());
            // The variable in slot s has size s - 1, as ".." takes slot 1; the byte totals checked
            // below rest on this.
            e.size = i + 1;
            ASSERT_TRUE(InsertVariable(q.devices.heap, list, std::move(e)));
        }
    }
    // Runs the loop over what the script holds, then leaves it.
    void Run(test::TestProgram& r, const CommandTable& commands = kMainCommands) {
        // X ends the main loop; without it the loop would use up the script and throw
        // ScriptExhausted. The program keeps its state, so a test can call this repeatedly and go
        // on from where the last run stopped.
        r.Wait(10).Keys("X");
        MainLoop(r.program, commands);
    }
    static int CountAttr(const TextPage& page, uint8_t a) {
        int n = 0;
        for (const VideoCell& c : page.cells) n += c.attr == a;
        return n;
    }
    static int CursorCells(const TextPage& page) {
        // One cursor line is 21 cells, so 21 means a single line on the page, 0 none, and 42 one
        // in both panels.
        return CountAttr(page, kCursor) + CountAttr(page, kSelectedCursor);
    }
    // The row where the list's cursor line is drawn.
    static int CursorRow(const VarList& list) {
        // Holds while the cursor is in view. With the list starting on row 1 and the view at slot
        // 19, slot 41 is drawn on row 1 + 41 - 19 = 23.
        return list.topRow + list.cursor - list.firstVisible;
    }
    std::string Bar(const VarList& list) const {
        // The 23 characters run from the up arrow (1Eh) to the down arrow (1Fh), with the thumb
        // (DBh) between them.
        std::string bar;
        for (int y = list.topRow; y <= list.bottomRow; ++y)
            bar += char(p.host.text.At(list.scrollColumn, y).ch);
        return bar;
    }
    bool Selected(const VarList& list, int slot) const {
        return EntryAt(list, list.folder, slot)->selected;
    }
    test::TestProgram rig;
    // Declared after rig, since members are built in this order and p refers into it.
    Program& p = rig.program;
};

TEST_F(KeyboardTest, MainScreenIsTheMouseUsersUntilANavigationKey) {
    {
        test::TestProgram fresh;
        fresh.program.config.joke_range = 0;
        InstallTimer(fresh.program);
        ResetMouse(fresh.program);
        InitArchiveList(fresh.program);
        InitCalcList(fresh.program);
        DrawMainScreen(fresh.program);
        fresh.Click(10, 1).Wait(100).Key(test::FunctionKey(10)).Wait(10).Wheel(10, 5, 1);
        Run(fresh);
        ASSERT_TRUE(EntryAt(fresh.program.archive, 0, 1)->selected) << "the press selected MAIN";
        // The press left a mark that the golden screen does not have, so the mark is taken off and
        // the panel redrawn before comparing.
        EntryAt(fresh.program.archive, 0, 1)->selected = false;
        DrawPanel(fresh.program, fresh.program.archive, PanelPart::WithStatus);
        test::ExpectScreen(fresh.program.host.text, "shell_main_screen");
    }
    // The second press puts the calculator's cursor on slot 3. One notch then moves that view to
    // start at slot 4, which pushes the cursor to 4, and the Down key later makes it 5.
    rig.Click(10, 4).Wait(100).Click(60, 3).Wait(100).Wheel(10, 5, 1).Wheel(60, 5, 1);
    Run(rig);
    EXPECT_EQ(CursorCells(p.host.text), 0) << "presses and the wheel show no cursor line";
    EXPECT_EQ(p.focus, ListsContext::Focus::Calc) << "the press moved the focus";
    rig.Wait(10).Key(kDown);
    Run(rig);
    EXPECT_EQ(CountAttr(p.host.text, kCursor), 21) << "one line of the calculator panel";
    EXPECT_EQ(p.host.text.At(p.calc.listColumn, CursorRow(p.calc)).attr, kCursor);
    EXPECT_EQ(p.calc.cursor, 5) << "the line pressed, taken along by the wheel, then down one";
    test::ExpectScreen(p.host.text, "shell_main_cursor_line");
}

TEST_F(KeyboardTest, CursorKeysMoveTheLineAndScrollAtTheEnds) {
    struct Step {
        Keystroke key;
        int cursor, first_visible;
    };
    // With 41 slots in 23 rows the view starts at slot 19 at most (41 - 22). A page is 23 lines,
    // and the view moves no further than it must to keep the cursor in sight: PgUp from 41 gives
    // 18, and PgDn from 17 gives 40 with the view at 40 - 22 = 18. The steps build on one another,
    // so their order matters.
    const Step steps[] = {
        {kUp, 1, 1},  // the first key shows the line on the first row, which cannot go up
        {kDown, 2, 1},   {kEnd, 41, 19},  {kDown, 41, 19}, {kPgUp, 18, 18}, {kUp, 17, 17},
        {kPgDn, 40, 18}, {kPgDn, 41, 19}, {kHome, 1, 1},   {kPgUp, 1, 1},   {kPgDn, 24, 2},
    };
    for (const Step& s : steps) {
        rig.Wait(10).Key(s.key);
        Run(rig);
        const std::string where = "after the key to " + std::to_string(s.cursor);
        EXPECT_EQ(p.archive.cursor, s.cursor) << where;
        EXPECT_EQ(p.archive.firstVisible, s.first_visible) << where;
        EXPECT_EQ(CursorCells(p.host.text), 21) << where;
        EXPECT_EQ(p.host.text.At(p.archive.listColumn, CursorRow(p.archive)).attr, kCursor)
            << where;
    }
    rig.Wait(10).Key(kEnd);
    Run(rig);
    EXPECT_EQ(Bar(p.archive).substr(21), "\xDB\x1F") << "the thumb at the end of the track";
    rig.Wait(10).Key(kHome);
    Run(rig);
    EXPECT_EQ(Bar(p.archive).substr(0, 2), "\x1E\xDB") << "the thumb at the start";
}

TEST_F(KeyboardTest, FocusMovesWithTabLeftRightAndAPress) {
    struct Step {
        std::function<void(test::TestProgram&)> input;
        ListsContext::Focus focus;
    };
    // Tab switches panels, while Left and Right name one: a second Right stays on the calculator.
    // Each step starts from the focus the previous one left.
    const Step steps[] = {
        {[](test::TestProgram& r) { r.Key(test::kTab); }, ListsContext::Focus::Calc},
        {[](test::TestProgram& r) { r.Key(test::kTab); }, ListsContext::Focus::Archive},
        {[](test::TestProgram& r) { r.Key(kRight); }, ListsContext::Focus::Calc},
        {[](test::TestProgram& r) { r.Key(kRight); }, ListsContext::Focus::Calc},
        {[](test::TestProgram& r) { r.Key(kLeft); }, ListsContext::Focus::Archive},
        {[](test::TestProgram& r) { r.Click(60, 7); }, ListsContext::Focus::Calc},
    };
    for (const Step& s : steps) {
        rig.Wait(100);
        s.input(rig);
        Run(rig);
        const VarList& focused = s.focus == ListsContext::Focus::Archive ? p.archive : p.calc;
        const VarList& other = s.focus == ListsContext::Focus::Archive ? p.calc : p.archive;
        EXPECT_EQ(p.focus, s.focus);
        EXPECT_TRUE(focused.cursor_shown);
        EXPECT_FALSE(other.cursor_shown);
        EXPECT_EQ(CursorCells(p.host.text), 21) << "one cursor line on the screen";
    }
    EXPECT_EQ(p.calc.cursor, 7) << "the press put the cursor on its line";
    EXPECT_EQ(p.host.text.At(60, 7).attr, kSelectedCursor) << "the line pressed, selected";
}

// Each way once on a fresh program: what Space and Ins select is what presses select.
TEST_F(KeyboardTest, SpaceAndInsFlipLinesAsPressesDo) {
    struct Way {
        const char* name;
        std::function<void(test::TestProgram&)> script;
    };
    const Way ways[] = {
        {"presses",
         [](test::TestProgram& r) {
             r.Click(10, 3).Wait(100).Click(10, 4).Wait(100).Click(10, 1).Wait(100).Click(60, 2);
         }},
        {"keys",
         [](test::TestProgram& r) {
             // The cursor starts on slot 1. Two Downs reach 3, Ins flips it and steps to 4, Space
             // flips 4, then Home and Space try "..". In the other panel Down and Ins flip slot 2.
             r.Key(kDown).Key(kDown).Key(kIns).Key(kSpace).Key(kHome).Key(kSpace);
             r.Key(test::kTab).Key(kDown).Key(kIns);
         }},
    };
    std::string status;
    for (const Way& way : ways) {
        test::TestProgram r;
        Prepare(r.program);
        way.script(r);
        Run(r);
        const Program& q = r.program;
        EXPECT_TRUE(Selected(q.archive, 3) && Selected(q.archive, 4)) << way.name;
        EXPECT_FALSE(Selected(q.archive, 1)) << way.name << ": \"..\" is never selected";
        EXPECT_TRUE(Selected(q.calc, 2)) << way.name;
        EXPECT_EQ(q.archive.selectedCount, 2) << way.name;
        EXPECT_EQ(q.archive.selectedBytes, 2 + 3) << way.name;
        EXPECT_EQ(q.calc.selectedCount, 0) << way.name << ": an empty folder holds nothing";
        const std::string shown = test::RowText(q.host.text, kStatusRow);
        // The first way's status row becomes the pattern for the second, so the test needs no
        // wording of its own.
        if (status.empty()) status = shown;
        EXPECT_EQ(shown, status) << way.name << ": the same totals";
    }
}

TEST_F(KeyboardTest, PlusAndMinusSelectAndClearTheViewAsTheTitleDoes) {
    rig.Key(test::kTab).Keys("+");
    Run(rig);
    for (int slot = 1; slot <= 30; ++slot) EXPECT_TRUE(Selected(p.calc, slot)) << slot;
    EXPECT_EQ(p.archive.selectedCount, 0) << "only the focused panel";
    rig.Wait(10).Keys("-");
    Run(rig);
    EXPECT_EQ(p.calc.selectedCount, 0);
    // The count is 0 for these empty folders even when they are selected, so the flags are what
    // shows that minus worked.
    for (int slot = 1; slot <= 30; ++slot) EXPECT_FALSE(Selected(p.calc, slot)) << slot;
}

// Enter and Backspace against the double clicks on the same lines: the same views, the same marks.
TEST_F(KeyboardTest, EnterAndBackspaceOpenAsTheDoubleClicksDo) {
    const auto double_click = [](test::TestProgram& r, int column, int row) {
        // Two clicks 5 ticks apart count as a double click; the 100 ticks before them keep the
        // first from pairing with an earlier click.
        r.Wait(100).Click(column, row).Wait(5).Click(column, row);
    };
    struct Case {
        const char* name;
        std::function<void(test::TestProgram&)> mouse, keys;
        int archive_folder;
    };
    // Row 1 is ".." inside main but docs in the folder list, so double-clicking the same spot
    // twice goes back and then into docs. The last case leaves the mouse side idle, as Enter on a
    // variable must change nothing.
    const Case cases[] = {
        {"\"..\" back to the folders", [&](test::TestProgram& r) { double_click(r, 10, 1); },
         [](test::TestProgram& r) { r.Key(kHome).Key(test::kEnter); }, 0},
        {"back, then into docs",
         [&](test::TestProgram& r) {
             double_click(r, 10, 1);
             double_click(r, 10, 1);
         },
         [](test::TestProgram& r) { r.Key(test::kBackspace).Key(test::kEnter); }, 1},
        {"Backspace at the folders stays", [&](test::TestProgram& r) { double_click(r, 10, 1); },
         [](test::TestProgram& r) { r.Key(test::kBackspace).Key(test::kBackspace); }, 0},
        {"Enter on a variable stays", [](test::TestProgram&) {},
         [](test::TestProgram& r) { r.Key(kDown).Key(test::kEnter); }, 2},
    };
    for (const Case& c : cases) {
        test::TestProgram by_mouse, by_keys;
        Prepare(by_mouse.program);
        Prepare(by_keys.program);
        c.mouse(by_mouse);
        c.keys(by_keys);
        Run(by_mouse);
        Run(by_keys);
        const VarList& m = by_mouse.program.archive;
        const VarList& k = by_keys.program.archive;
        EXPECT_EQ(k.folder, c.archive_folder) << c.name;
        EXPECT_EQ(m.folder, k.folder) << c.name;
        EXPECT_EQ(m.firstVisible, k.firstVisible) << c.name;
        // The presses of a double click can flip marks, so the folders' marks are compared in the
        // folder list (0), whichever folder is open.
        for (int slot = 1; slot <= FolderCount(k); ++slot)
            EXPECT_EQ(EntryAt(m, 0, slot)->selected, EntryAt(k, 0, slot)->selected) << c.name;
        EXPECT_EQ(test::RowText(by_mouse.program.host.text, 0),
                  test::RowText(by_keys.program.host.text, 0))
            << c.name << ": the titles";
    }
}

TEST_F(KeyboardTest, CommandKeysReachTheButtonsCommands) {
    // From the archive, < logs 1, > logs 2, F5 2, F4 10, Delete 3 and F6 5. After Tab, F5 logs 1
    // instead, Delete and F6 log nothing and F4 logs 10 again: eight commands from eleven keys.
    rig.Keys("<>").Key(test::FunctionKey(5)).Key(test::FunctionKey(4));
    rig.Key(kDel).Key(test::FunctionKey(6)).Key(test::kTab).Key(test::FunctionKey(5));
    rig.Key(kDel).Key(test::FunctionKey(6)).Key(test::FunctionKey(4));
    Run(rig, kLogging);
    EXPECT_EQ(rig.console.Text(), "1\n2\n2\n10\n3\n5\n1\n10\n")
        << "F5 from the focused panel; Delete and F6 only from the archive";
    EXPECT_GE(rig.Ticks(), 8 * 20u) << "each key shows its button's press, as hot keys do";
}

TEST_F(KeyboardTest, WheelScrollsThePanelUnderThePointerThreeLinesANotch) {
    struct Step {
        int column, row, notches;
        int archive_first, calc_first;
    };
    // The view is held within the list: 7 + 15 stops at 19, and with the calculator's 30 folders 4
    // + 27 stops at 8 (30 - 22). Positions carry over from step to step.
    const Step steps[] = {
        {10, 10, 1, 4, 1}, {10, 10, 2, 10, 1},  {0, 20, -1, 7, 1},  // the list, its scroll bar
        {10, 0, 5, 19, 1}, {10, 24, -20, 1, 1},                     // title and summary rows
        {30, 10, 3, 1, 1}, {52, 5, 3, 1, 1},                        // the command column
        {60, 12, 1, 1, 4}, {79, 1, 9, 1, 8},    {70, 1, -1, 1, 5},  // the calculator panel
    };
    for (const Step& s : steps) {
        const uint64_t before = rig.Ticks();
        rig.Wait(10).Wheel(s.column, s.row, s.notches);
        Run(rig);
        const std::string where = "wheel at " + std::to_string(s.column) + "," +
                                  std::to_string(s.row) + " by " + std::to_string(s.notches);
        EXPECT_EQ(p.archive.firstVisible, s.archive_first) << where;
        EXPECT_EQ(p.calc.firstVisible, s.calc_first) << where;
        // The step's wait and Run's wait are 10 each and the remaining 20 go with X, so the wheel
        // itself costs no time.
        EXPECT_EQ(rig.Ticks(), before + 10 + 10 + 20) << where << ": no scroll delays";
    }
    // From slot 1 three notches put the view at 1 + 9 = 10. The cursor would be left above it, so
    // it moves to the top row.
    rig.Wait(10).Key(kHome).Wheel(10, 10, 3);
    Run(rig);
    EXPECT_EQ(p.archive.firstVisible, 10);
    EXPECT_EQ(p.archive.cursor, 10) << "the view takes the cursor line along";
    EXPECT_EQ(p.host.text.At(p.archive.listColumn, 1).attr, kCursor);
}

TEST_F(KeyboardTest, F1ShowsTheKeysUntilAKeyOrAClick) {
    rig.Key(test::FunctionKey(1));
    // MainLoop is called directly, because the X that Run adds would close the window instead of
    // letting the script run dry.
    EXPECT_THROW(MainLoop(p), ScriptExhausted) << "the window waits";
    EXPECT_NE(test::RowText(p.host.text, 2).find(" Keys "), std::string::npos);
    EXPECT_NE(test::RowText(p.host.text, 4).find("Tab, Left, Right"), std::string::npos);
    EXPECT_NE(test::RowText(p.host.text, 21).find("Any key or click"), std::string::npos);
    for (const auto& close :
         {std::function<void(test::TestProgram&)>([](test::TestProgram& r) { r.Keys("q"); }),
          std::function<void(test::TestProgram&)>(
              [](test::TestProgram& r) { r.Press(70, 20, 2).Wait(5).Release(); })}) {
        test::TestProgram r;
        Prepare(r.program);
        const TextPage before = r.program.host.text;
        r.Key(test::FunctionKey(1)).Wait(10).Wheel(3, 10, 2).Wait(10);  // beside the window
        close(r);
        Run(r);
        // Equal cells mean that the window gave back what it covered and that the closing key or
        // press did nothing to the panels below.
        EXPECT_EQ(r.program.host.text.cells, before.cells) << "closed, nothing else done";
        EXPECT_EQ(r.program.screen.level, 0);
        // X reached the main loop: had the window still been up, X would have closed it and the
        // loop would have thrown.
        EXPECT_TRUE(r.frontend.ScriptDone());
        EXPECT_EQ(r.program.archive.firstVisible, 1) << "the wheel turned while it was up";
    }
}

}  // namespace
}  // namespace kelmo
