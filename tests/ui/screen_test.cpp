/*
 * Checks the text page that the rest of the interface draws on: coloured writing, scrolling, the
 * stack of windows, the cursor and the mode set. Most window tests fill the page with a pattern,
 * keep a copy, open and close windows, and compare all cells with the copy. Windows close in the
 * reverse order of opening, and ui.screen.level counts those open. An open window also confines
 * the mouse, which the tests see by moving it to a corner of the screen.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "tests/rig/rig.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

// Compile-time checks of the caption literal; a malformed one fails to compile.
constexpr ColourText kEdit = "{74}E{70}dit text"_ct;
// A colour code becomes a zero byte and the attribute byte. The length is given because the zeros
// would end a plain literal: 2 + 1 + 2 + 8 = 13. The pieces are split because E and d would be
// read as further hex digits.
static_assert(kEdit == std::string_view("\x00\x74"
                                        "E"
                                        "\x00\x70"
                                        "dit text",
                                        13));
// The two codes take four of the 13 bytes and no cell.
static_assert(VisibleLength(kEdit) == 9);
static_assert("{0f}"_ct == std::string_view("\x00\x0F", 2));
static_assert(""_ct.empty());

class ScreenTest : public ::testing::Test {
  protected:
    // The page is not cleared here, so a test that depends on its contents has to clear or fill it
    // first.
    void SetUp() override {
        InstallTimer(ui);
        ResetMouse(ui);
    }
    // Every cell different, so that a restore that misses or shifts one shows.
    void FillPattern() {
        // Letters repeat after 26 cells and attributes after 251. The two numbers share no factor,
        // so a pair returns after 6526 cells, more than the 2000 of the page.
        for (int i = 0; i < kTextColumns * kTextRows; ++i) {
            ui.host.text.cells[i] = {static_cast<uint8_t>('A' + i % 26),
                                     static_cast<uint8_t>(i % 251)};
        }
    }
    // Gives the cell as the program reads it, already held inside the mouse's present range.
    MouseCell MouseAfterMoveTo(int column, int row) {
        rig.MoveTo(column, row);
        return GetMouseCell(ui);
    }
    test::TestProgram rig;
    UiContext& ui = rig.program;
};

TEST_F(ScreenTest, ColourCodesTakeNoCells) {
    ClearScreen(ui, attr::kBackground);
    WriteColourText(ui, 35, 11, kEdit);
    test::ExpectScreen(ui.host.text, "ui_edit_text_caption");
}

TEST_F(ScreenTest, PlainTextTakesTheAttributeOfItsFirstCell) {
    FillPattern();
    // The pattern gives the next seven cells the attributes 0 to 6, so one colour over the whole
    // word must come from this first cell.
    ui.host.text.At(10, 3).attr = attr::kSelected;
    WriteColourText(ui, 10, 3, "selected");
    for (int x = 10; x < 18; ++x)
        EXPECT_EQ(ui.host.text.At(x, 3).attr, attr::kSelected) << "column " << x;
    EXPECT_EQ(test::RowText(ui.host.text, 3).substr(10, 8), "selected");
}

TEST_F(ScreenTest, EmptyTextAndTrailingColourCodeWriteNothingMore) {
    FillPattern();
    const TextPage before = ui.host.text;
    WriteColourText(ui, 5, 5, ""_ct);
    WriteColourText(ui, 5, 5, "{4F}"_ct);
    // A zero byte with no attribute after it: the code is cut short, and no cell may change.
    WriteColourText(ui, 5, 5, std::string_view("\0", 1));
    EXPECT_EQ(ui.host.text.cells, before.cells);
    WriteColourText(ui, 5, 5, "ab{4F}"_ct);
    // The colour code at the end has no character to colour, so the cell after ab keeps its old
    // look.
    EXPECT_EQ(ui.host.text.At(7, 5), before.At(7, 5));
}

TEST_F(ScreenTest, WritingRunsOnToTheNextRowAndStopsAtTheLastCell) {
    ClearScreen(ui, attr::kBackground);
    WriteColourText(ui, 78, 3, "wxyz");
    EXPECT_EQ(test::RowText(ui.host.text, 3).substr(78), "wx");
    EXPECT_EQ(test::RowText(ui.host.text, 4).substr(0, 3), "yz ");
    // Columns 78 and 79 take "en"; the rest has no next row to run on to and is dropped.
    WriteColourText(ui, 78, 24, "{4F}end of page"_ct);
    EXPECT_EQ(test::RowText(ui.host.text, 24).substr(78), "en");
    EXPECT_EQ(ui.host.text.At(79, 24).attr, attr::kSelected);
}

TEST_F(ScreenTest, StatusLine) {
    ClearScreen(ui, attr::kBackground);
    WriteStatusLine(ui, kStatusRow, "Retrieving TI92 directory...");
    const std::string row = test::RowText(ui.host.text, kStatusRow);
    EXPECT_EQ(row, " Retrieving TI92 directory..." + std::string(51, ' '));
    for (int x = 0; x < kTextColumns; ++x)
        EXPECT_EQ(ui.host.text.At(x, kStatusRow).attr, attr::kFace);
    EXPECT_EQ(ui.host.text.At(0, 23).attr, attr::kBackground);
}

TEST_F(ScreenTest, ScrollBlockUpKeepsTheBottomRow) {
    FillPattern();
    const TextPage before = ui.host.text;
    // Rows 5 to 20 move to rows 4 to 19, so the row above the block is overwritten, while row 20
    // stays and now stands twice. Columns 22 and 57, just outside, must not move.
    ScrollBlockUp(ui, 23, 5, 56, 20);
    EXPECT_EQ(ui.host.text.At(23, 4), before.At(23, 5));
    EXPECT_EQ(ui.host.text.At(56, 19), before.At(56, 20));
    EXPECT_EQ(ui.host.text.At(56, 20), before.At(56, 20));
    EXPECT_EQ(ui.host.text.At(22, 4), before.At(22, 4));
    EXPECT_EQ(ui.host.text.At(57, 4), before.At(57, 4));
}

TEST_F(ScreenTest, ScrollBlockUpFromTheTopRowStaysOnThePage) {
    FillPattern();
    const TextPage before = ui.host.text;
    // Row 0 has no row above it, so its old contents are lost and the copying starts with row 1.
    ScrollBlockUp(ui, 0, 0, 79, 1);
    EXPECT_EQ(ui.host.text.At(0, 0), before.At(0, 1));
    EXPECT_EQ(ui.host.text.At(0, 1), before.At(0, 1));
}

TEST_F(ScreenTest, WindowOpenedAndClosed) {
    FillPattern();
    const TextPage before = ui.host.text;
    ASSERT_TRUE(OpenWindow(ui, 20, 5, 59, 20, " Save bitmap "));
    test::ExpectScreen(ui.host.text, "ui_window_save_bitmap");
    EXPECT_EQ(MouseAfterMoveTo(0, 0), (MouseCell{20, 5}));
    EXPECT_EQ(MouseAfterMoveTo(79, 24), (MouseCell{59, 20}));
    // Overwrites columns 19 to 62 and rows 4 to 22, more than the window itself. CloseWindow can
    // undo this because it restores a margin too: one cell to the left and above, three to the
    // right and two below.
    for (int y = 4; y <= 22; ++y) WriteColourText(ui, 19, y, std::string(44, 'x'));
    CloseWindow(ui);
    EXPECT_EQ(ui.host.text.cells, before.cells);
    EXPECT_EQ(ui.screen.level, 0);
    EXPECT_EQ(MouseAfterMoveTo(0, 0), (MouseCell{0, 0}));
}

TEST_F(ScreenTest, NestedWindowsRestoreInReverseOrder) {
    FillPattern();
    const TextPage before = ui.host.text;
    ASSERT_TRUE(OpenWindow(ui, 10, 3, 50, 15, " Outer "));
    const TextPage with_outer = ui.host.text;
    ASSERT_TRUE(OpenWindow(ui, 30, 10, 70, 20, "{74}I{1F}nner"_ct));
    test::ExpectScreen(ui.host.text, "ui_window_nested");
    CloseWindow(ui);
    EXPECT_EQ(ui.host.text.cells, with_outer.cells);
    // Closing the inner window does not bring back the mouse range of the outer one.
    EXPECT_EQ(MouseAfterMoveTo(79, 24), (MouseCell{79, 24}))
        << "the whole screen, outer window or not";
    CloseWindow(ui);
    EXPECT_EQ(ui.host.text.cells, before.cells);
}

TEST_F(ScreenTest, WindowsThatCannotOpenLeaveScreenAndStackAlone) {
    FillPattern();
    struct Case {
        int x1, y1, x2, y2;
        const char* title;
    };
    // The first four cases leave too little room for the margin at one edge, the fifth has its
    // right side left of its left side, and in the last a title of ten characters meets a window
    // of six columns.
    for (const Case c :
         {Case{0, 5, 10, 8, ""}, Case{5, 0, 10, 8, ""}, Case{5, 5, 77, 8, ""},
          Case{5, 5, 10, 23, ""}, Case{10, 5, 9, 8, ""}, Case{5, 5, 10, 8, " Too long "}}) {
        const TextPage before = ui.host.text;
        EXPECT_FALSE(OpenWindow(ui, c.x1, c.y1, c.x2, c.y2, c.title))
            << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ", \"" << c.title << "\"";
        EXPECT_EQ(ui.host.text.cells, before.cells);
        EXPECT_EQ(ui.screen.level, 0);
    }
    // With the margin this window covers the whole page: columns 0 to 79 and rows 0 to 24.
    EXPECT_TRUE(OpenWindow(ui, 1, 1, 76, 22, "")) << "the largest window fits";
    CloseWindow(ui);
}

TEST_F(ScreenTest, NinthWindowIsRefused) {
    FillPattern();
    const TextPage before = ui.host.text;
    // The windows overlap, one cell further down and right each time, so restoring them out of
    // order would leave traces on the page.
    for (int i = 0; i < kMaxWindows; ++i)
        ASSERT_TRUE(OpenWindow(ui, 1 + i, 1 + i, 40 + i, 10 + i, ""));
    const TextPage eight_open = ui.host.text;
    // This window would fit on the page; it is refused because the stack is full.
    EXPECT_FALSE(OpenWindow(ui, 30, 12, 40, 14, ""));
    EXPECT_EQ(ui.host.text.cells, eight_open.cells);
    EXPECT_EQ(ui.screen.level, kMaxWindows);
    for (int i = 0; i < kMaxWindows; ++i) CloseWindow(ui);
    EXPECT_EQ(ui.host.text.cells, before.cells);
    CloseWindow(ui);
    EXPECT_EQ(ui.host.text.cells, before.cells) << "closing with none open does nothing";
}

TEST_F(ScreenTest, WindowLeavesThePointerAsItFoundIt) {
    ShowMouse(ui);
    ASSERT_TRUE(OpenWindow(ui, 20, 5, 59, 20, ""));
    EXPECT_TRUE(ui.host.mouse.PointerShown());
    // A CloseWindow that simply showed the pointer at its end would undo this hide.
    HideMouse(ui);
    CloseWindow(ui);
    EXPECT_FALSE(ui.host.mouse.PointerShown()) << "hides and shows nest";
}

TEST_F(ScreenTest, CursorAndVideoMode) {
    SetCursorPos(ui, 40, 12);
    HideCursor(ui);
    EXPECT_EQ(ui.host.video.cursor_shape, CursorShape::Hidden);
    ShowCursor(ui);
    EXPECT_EQ(ui.host.video.cursor_shape, CursorShape::Underline);
    EXPECT_EQ(ui.host.video.cursor_column, 40);
    EXPECT_EQ(ui.host.video.cursor_row, 12);
    FillPattern();
    SetVideoMode(ui, VideoMode::Text);
    // The pattern had another character and colour in this cell, so the blank must come from the
    // mode set.
    EXPECT_EQ(ui.host.text.At(5, 5), (VideoCell{' ', 0x07})) << "a mode set clears the page";
}

}  // namespace
}  // namespace kelmo
