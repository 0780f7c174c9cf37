/*
 * Checks how a list panel is drawn and how it answers the mouse, on a scripted clock and a text
 * page held in memory. A test fills the archive, usually draws the panel, queues presses, moves
 * and waits on the rig, and then calls RunLoop, which polls the mouse and hands each press to the
 * panel code. The results are read back from the text page and from the archive's own fields.
 * Clock and script carry on from one RunLoop to the next within a test, so waits between scripts
 * decide whether two clicks make a double click.
 */
#include "lists/panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "lists/lists_context.h"
#include "tests/rig/rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override { test::PrepareLists(lists); }
    // Folder "main" of the archive holding variables of these sizes, named v00, v01, ...
    void FillMain(const std::vector<int32_t>& sizes) {
        // Adding "main" has to report Entered, where the new folder "other" in a later test
        // reports Created. Either way the archive then stands inside the folder, which is why
        // tests of the root set the folder back to 0.
        ASSERT_EQ(InsertFolder(lists.devices.heap, archive, MakeVarName("main")),
                  FolderInsert::Entered);
        // The padding keeps names at three characters up to v99, so that their text order is also
        // their number order. In the folder, slot 1 is the parent line and the variables follow
        // from slot 2.
        for (size_t i = 0; i < sizes.size(); ++i) {
            VarEntry e;
            e.name = MakeVarName((i < 10 ? "v0" : "v") + std::to_string(i));
            e.size = sizes[i];
            ASSERT_TRUE(InsertVariable(lists.devices.heap, archive, std::move(e)));
        }
    }
    void FillMainWith(int variables) { FillMain(std::vector<int32_t>(size_t(variables), 5)); }
    // Polls as the command loop does, until the script is over and the button up.
    void RunLoop(VarList& list) {
        for (;;) {
            const MouseCell cell = GetMouseCell(lists);
            const uint8_t buttons = GetMouseButtons(lists);
            if (buttons == mouse_button::kLeft) {
                PanelClick(lists, list, cell.column, cell.row);
                continue;
            }
            lists.panel_scroll_armed = true;
            if (buttons == mouse_button::kLeftDouble) PanelOpen(lists, list, cell.column, cell.row);
            if (buttons == 0 && rig.frontend.ScriptDone()) return;
        }
    }
    // Looks in the folder that is open now, so after a folder change the same slot number means
    // another entry.
    bool Selected(int slot) { return EntryAt(archive, archive.folder, slot)->selected; }
    // Takes 30 columns from the given one, enough for one panel's summary; column 1 is where the
    // archive's starts.
    std::string Status(int from) {
        return TrimRight(test::RowText(lists.host.text, kStatusRow).substr(from, 30));
    }
    // Both end rows are included, so the string has 23 characters: an arrow, 21 cells of track or
    // thumb, and an arrow.
    std::string BarColumn(const VarList& list) {
        std::string bar;
        for (int y = list.topRow; y <= list.bottomRow; ++y)
            bar += char(lists.host.text.At(list.scrollColumn, y).ch);
        return bar;
    }
    test::TestProgram rig;
    ListsContext& lists = rig.program;
    VarList& archive = lists.archive;
};

TEST_F(PanelTest, EmptyCalculatorPanel) {
    DrawPanel(lists, lists.calc, PanelPart::WithStatus);
    test::ExpectScreen(lists.host.text, "lists_empty_calc_panel");
    EXPECT_EQ(test::RowText(lists.host.text, 0).substr(63, 8), "<TI92>:\\");
    EXPECT_EQ(test::RowText(lists.host.text, kStatusRow).substr(56), "  0 file      0 byte    ");
    EXPECT_EQ(BarColumn(lists.calc).find('\xDB'), std::string::npos) << "no thumb";
}

TEST_F(PanelTest, ArchivePanelInsideAFolder) {
    FillMain({12, 1234567, 0});
    EntryAt(archive, 1, 3)->selected = true;
    DrawPanel(lists, archive, PanelPart::WithStatus);
    test::ExpectScreen(lists.host.text, "lists_archive_main");
}

// 39 variables and the parent line make 40 slots. With 23 lines in view, 18 is the last possible
// first line (slots 18 to 40), so the thumb touches the lower arrow. It fills 12 of the 21 cells,
// about the share of 23 in 40.
TEST_F(PanelTest, ThumbOfAFortySlotFolder) {
    FillMainWith(39);
    archive.firstVisible = 18;
    DrawPanel(lists, archive, PanelPart::ListOnly);
    const std::string bar = BarColumn(archive);
    EXPECT_EQ(bar, "\x1E" + std::string(9, '\xB1') + std::string(12, '\xDB') + "\x1F")
        << "rows 11 to 22";
}

// Four slots fit in the 23 lines, so the thumb fills the whole track, even with the first visible
// slot set to 2.
TEST_F(PanelTest, ThumbOfATableThatFitsStaysAtTheTop) {
    FillMainWith(3);
    archive.firstVisible = 2;  // a view no path leaves behind
    DrawPanel(lists, archive, PanelPart::ListOnly);
    EXPECT_EQ(BarColumn(archive), "\x1E" + std::string(21, '\xDB') + "\x1F");
}

// Marking a folder counts what it holds: 10 + 20 + 30 gives 3 files and 60 bytes. Opening it with
// a double click has to undo the mark made by the first click, and the totals with it.
TEST_F(PanelTest, SelectingAFolderCountsItsVariables) {
    FillMain({10, 20, 30});
    ASSERT_EQ(InsertFolder(lists.devices.heap, archive, MakeVarName("other")),
              FolderInsert::Created);
    archive.folder = 0;
    DrawPanel(lists, archive, PanelPart::WithStatus);
    rig.Click(5, 1);
    RunLoop(archive);
    EXPECT_TRUE(Selected(1));
    EXPECT_EQ(Status(1), "  3 files     60 bytes");

    rig.Wait(10).Click(5, 1);  // the selecting click was the first of a double click
    RunLoop(archive);
    EXPECT_EQ(archive.folder, 1);
    // The root is named outright here, since the open folder is now 1 and Selected would look in
    // there.
    EXPECT_FALSE(EntryAt(archive, 0, 1)->selected) << "the double click flips the folder back";
    EXPECT_EQ(Status(1), "  0 file      0 byte");
}

// A number never loses its leading digits: the field widens within the status line.
TEST_F(PanelTest, TheStatusShowsEveryDigit) {
    // The totals are set directly, with no variables behind them, as the status is drawn from
    // these two fields. The byte count is normally padded to six columns; these eight digits take
    // two more.
    archive.selectedCount = 240;
    archive.selectedBytes = 15'360'240;
    DrawPanelStatus(lists, archive);
    EXPECT_EQ(Status(1), "240 files 15360240 bytes");
}

TEST_F(PanelTest, ParentLineIsNeverMarkedAndLeadsBack) {
    FillMain({12});
    DrawPanel(lists, archive, PanelPart::WithStatus);
    rig.Click(5, 1);
    RunLoop(archive);
    EXPECT_FALSE(Selected(1));
    EXPECT_EQ(archive.selectedCount, 0);
    // No wait is scripted before this click, yet it counts as a single one because it falls on
    // another line.
    rig.Click(5, 2);
    RunLoop(archive);
    EXPECT_EQ(Status(1), "  1 file     12 bytes");

    archive.firstVisible = 1;
    // The long wait keeps the first of these clicks from pairing with an earlier one; the short
    // wait makes the two a double click.
    rig.Wait(100).Click(5, 1).Wait(10).Click(5, 1);
    RunLoop(archive);
    EXPECT_EQ(archive.folder, 0);
    EXPECT_EQ(archive.firstVisible, 1);
}

TEST_F(PanelTest, DraggingFlipsEachLineEntered) {
    FillMainWith(10);
    DrawPanel(lists, archive, PanelPart::WithStatus);
    rig.Press(5, 5);
    for (int row : {6, 7, 8, 7}) rig.Wait(3).MoveTo(5, row);
    rig.Wait(3).Release();
    RunLoop(archive);
    for (int slot = 2; slot <= 11; ++slot) {
        EXPECT_EQ(Selected(slot), slot == 5 || slot == 6 || slot == 8) << "slot " << slot;
    }
    EXPECT_EQ(archive.selectedCount, 3);
}

// Press on one line and sweep over four more, at every pace from one report per line spaced
// out to every report at the same instant, and as a single jump: each line crossed is entered.
TEST_F(PanelTest, DragEntersEveryLineCrossedAtAnyPace) {
    FillMainWith(12);
    struct Sweep {
        int from, to;
    };
    for (const Sweep sweep : {Sweep{5, 9}, Sweep{9, 5}}) {
        const int step = sweep.to > sweep.from ? 1 : -1;
        for (const uint16_t ticks :
             {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{5}, uint16_t{15}}) {
            for (const bool one_jump : {false, true}) {
                // Dragging flips marks, so any left from the sweep before would be switched off by
                // this one.
                SelectAll(lists, archive, Mark::Off);
                rig.Wait(100).Press(6, sweep.from);
                for (int row = sweep.from + step; row != sweep.to + step; row += step) {
                    // For a single jump the rows in between are not reported; the panel has to
                    // fill them in itself.
                    if (one_jump && row != sweep.to) continue;
                    rig.Wait(ticks).MoveTo(7, row);
                }
                rig.Wait(ticks).Release();
                RunLoop(archive);
                std::string which = std::to_string(sweep.from) + " to " + std::to_string(sweep.to) +
                                    " every " + std::to_string(ticks) +
                                    (one_jump ? " ticks in one jump" : " ticks");
                for (int slot = 2; slot <= 13; ++slot) {
                    EXPECT_EQ(Selected(slot), slot >= std::min(sweep.from, sweep.to) &&
                                                  slot <= std::max(sweep.from, sweep.to))
                        << "slot " << slot << ", " << which;
                }
                EXPECT_EQ(archive.selectedCount, 5) << which;
            }
        }
    }
}

// Reports that reach the program together are still followed one by one: down to 9 and back to
// 7 flips 6 to 9 on, then 8 and 7 off again.
TEST_F(PanelTest, DragFollowsEveryReportThatArrivedTogether) {
    FillMainWith(12);
    rig.Press(6, 5).MoveTo(6, 9).MoveTo(6, 7).MoveTo(6, 7).MoveTo(9, 7).Wait(5).Release();
    RunLoop(archive);
    for (int slot = 2; slot <= 13; ++slot) {
        EXPECT_EQ(Selected(slot), slot == 5 || slot == 6 || slot == 9) << "slot " << slot;
    }
}

// Steps fall at ticks 0, 40, 46, 52 and 58 of the hold. So 45 ticks give 2 steps, 47 give 3 and 59
// give 5. Starting from 10 leaves room for all of them above.
TEST_F(PanelTest, HeldScrollArrowWaitsFortyTicksThenSix) {
    FillMainWith(40);
    struct Case {
        uint16_t held_ticks;
        int steps;
    };
    for (const Case c : {Case{1, 1}, Case{45, 2}, Case{47, 3}, Case{59, 5}}) {
        archive.firstVisible = 10;
        DrawPanel(lists, archive, PanelPart::WithStatus);
        rig.Wait(100).Press(0, 1).Wait(c.held_ticks).Release();
        RunLoop(archive);
        EXPECT_EQ(archive.firstVisible, 10 - c.steps) << "held " << c.held_ticks << " ticks";
    }
}

TEST_F(PanelTest, DownArrowStopsAtTheEnd) {
    FillMainWith(23);  // 24 slots: one step down shows the last
    DrawPanel(lists, archive, PanelPart::WithStatus);
    // By the rhythm of the test above, 100 ticks allow at least eleven steps, but the view must
    // stop after one.
    rig.Press(1, 23).Wait(100).Release();
    RunLoop(archive);
    EXPECT_EQ(archive.firstVisible, 2);
}

TEST_F(PanelTest, ScrollingATableThatFitsDrawsNothing) {
    // With the parent line that is 23 slots, the largest table that still fits. The clock must
    // stand still too: a refused scroll does not wait.
    FillMainWith(22);
    DrawPanel(lists, archive, PanelPart::WithStatus);
    const TextPage before = lists.host.text;
    EXPECT_FALSE(ScrollPanelDown(lists, archive));
    EXPECT_FALSE(ScrollPanelUp(lists, archive));
    EXPECT_EQ(lists.host.text.cells, before.cells);
    EXPECT_EQ(rig.Ticks(), 0u);
}

// The second click is reported as a double one and goes to PanelOpen, which leaves the arrows
// alone. Two single clicks would end at 8.
TEST_F(PanelTest, DoubleClickOnAnArrowScrollsOnce) {
    FillMainWith(40);
    archive.firstVisible = 10;
    rig.Click(0, 1).Wait(10).Click(0, 1);
    RunLoop(archive);
    EXPECT_EQ(archive.firstVisible, 9);
}

// The total of 6 bytes is 1 + 2 + 3 over three variables; the parent line adds nothing to either
// number.
TEST_F(PanelTest, SelectAllLeavesTheParentLine) {
    FillMain({1, 2, 3});
    SelectAll(lists, archive, Mark::On);
    EXPECT_FALSE(Selected(1));
    EXPECT_EQ(Status(1), "  3 files      6 bytes");
    SelectAll(lists, archive, Mark::Off);
    EXPECT_EQ(archive.selectedCount, 0);
}

}  // namespace
}  // namespace kelmo
