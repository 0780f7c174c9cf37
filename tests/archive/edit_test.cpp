/*
 * Deletes and renames entries of the archive through the same questions a user answers, with the
 * keys given by a script. A test fills the archive with Add, shows and marks entries with Show,
 * queues the answers, and only then runs the command, since a question without a key ends in
 * ScriptExhausted. The results are read from the tables: table 0 lists the folders, and table n
 * belongs to the folder in slot n, so sorting or removing folders must move their tables too.
 */
#include "archive/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/panel.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/archive/archive_files.h"
#include "tests/rig/rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using Names = std::vector<std::string>;

// The archive's helpers of the file tests, with variables of their own and no main screen.
class EditTest : public test::ArchiveFiles {
  protected:
    // The baseline is taken after the lists are prepared, so the records of an empty archive are
    // part of it.
    void SetUp() override {
        test::PrepareLists(p);
        fresh_outstanding = Outstanding();
    }
    int32_t Outstanding() const { return p.devices.heap.malloc_total - p.devices.heap.mfree_total; }
    // Variables of three data bytes each go into the folder, made when missing.
    void Add(const char* folder, std::vector<const char*> names) {
        ASSERT_TRUE(EnterFolder(p.devices.heap, p.archive, MakeVarName(folder)));
        for (const char* name : names) {
            VarEntry e;
            e.name = MakeVarName(name);
            // Deliberately not the folder the variable goes into, so a test can tell whether a
            // command rewrites this field.
            e.folder = MakeVarName("calcdir");
            e.type = var_type::kText;
            e.size = 3;
            e.data = CountedBlock(p.devices.heap, 3);
            ASSERT_TRUE(InsertVariable(p.devices.heap, p.archive, std::move(e)));
        }
        p.flags.archive_saved = false;
    }
    void Answer(const std::string& typed) { script.Wait(20).Keys(typed).Key(test::kEnter); }

    int32_t fresh_outstanding = 0;
};

// Checked in both tables, the folder list and the inside of a folder.
TEST_F(EditTest, DeleteWithNothingSelectedAsksNothing) {
    Add("main", {"a", "b"});
    for (const char* shown : {"", "main"}) {
        Show(shown, {});
        const TextPage before = p.host.text;
        DeleteSelected(p);  // a question would wait for a key that the script does not give
        EXPECT_EQ(p.host.text.cells, before.cells) << shown;
    }
    EXPECT_EQ(TableNames(1), (Names{"..", "a", "b"}));
}

TEST_F(EditTest, DeleteAnswerOtherThanYesKeepsEverything) {
    Add("main", {"a"});
    Show("main", {"a"});
    script.Wait(20).Keys("N");
    DeleteSelected(p);
    EXPECT_EQ(TableNames(1), (Names{"..", "a"}));
    EXPECT_FALSE(p.flags.archive_saved);
}

// Before the delete the slots are games 1, main 2, work 3, zed 4; afterwards main is 1 and zed is
// 2. The table of zed must go from 4 to 2 with it, or its variables would appear under another
// folder. The folder main cannot be removed, so it keeps its "..".
TEST_F(EditTest, DeleteAtFolderListEmptiesMainAndRemovesTheOthers) {
    Add("main", {"m1", "m2"});
    Add("games", {"g1"});
    Add("work", {"w1", "w2"});
    Add("zed", {"z1"});
    Show("", {"main", "games", "work"});
    script.Wait(20).Keys("Y");
    DeleteSelected(p);
    EXPECT_EQ(TableNames(0), (Names{"main", "zed"}));
    EXPECT_EQ(TableNames(1), Names{".."});
    EXPECT_EQ(TableNames(2), (Names{"..", "z1"})) << "zed's table moved down with it";
    EXPECT_FALSE(EntryAt(p.archive, 0, 1)->selected) << "main deselected";
    EXPECT_EQ(p.archive.folder, 0);
    EXPECT_FALSE(p.flags.archive_saved);
}

TEST_F(EditTest, DeleteInsideFolderTakesTheSelectedVariables) {
    Add("main", {"a", "b", "c", "d"});
    Show("main", {"a", "c", "d"});
    // Scrolled down on purpose: with two entries left, slot 3 no longer exists and the view must
    // return to the top.
    p.archive.firstVisible = 3;
    script.Wait(20).Keys("Y");
    DeleteSelected(p);
    EXPECT_EQ(TableNames(1), (Names{"..", "b"}));
    EXPECT_EQ(p.archive.folder, 1) << "still inside the folder";
    EXPECT_EQ(p.archive.firstVisible, 1);
    EXPECT_EQ(p.archive.selectedCount, 0);
}

// An archive without variables has nothing to lose, so it counts as saved although it was just
// changed.
TEST_F(EditTest, DeletingEverythingLeavesASavedNoNameArchive) {
    Add("main", {"a", "b"});
    Add("games", {"g"});
    p.archive.title = "mine";
    Show("", {"main", "games"});
    script.Wait(20).Keys("Y");
    DeleteSelected(p);
    EXPECT_TRUE(p.flags.archive_saved);
    EXPECT_EQ(p.archive.title, "no_name");
    EXPECT_EQ(Outstanding(), fresh_outstanding) << "every block and record released";
}

TEST_F(EditTest, DeleteQuestionsByTable) {
    Add("main", {"a"});
    for (const auto& [shown, question] :
         {std::pair{"", "Delete all selected directories and their content ?"},
          std::pair{"main", "Delete all selected variables ?"}}) {
        // Both names are given each time, and the table shown decides which one is there to mark:
        // main in the folder list, a inside the folder.
        Show(shown, {"main", "a"});
        // No key is queued, so the question stops the command with its window still open, and the
        // text can be read from the screen.
        try {
            DeleteSelected(p);
            ADD_FAILURE() << "no question";
        } catch (const ScriptExhausted&) {
        }
        const std::string screen = test::ScreenText(p.host.text);
        EXPECT_NE(screen.find(" Warning "), std::string::npos);
        EXPECT_NE(screen.find(question), std::string::npos) << shown;
        // The interrupted command did not close its window, which would otherwise stay open in the
        // next round.
        CloseWindow(p);
    }
}

TEST_F(EditTest, RenameAsksAgainUntilTheNameIsFreeAndSortsItIn) {
    Add("main", {"a", "b", "c"});
    Show("main", {"c"});
    // "A" becomes a, which is taken, as is ".."; the next two contain a separator. Each refusal
    // uses up one answer, and "AB" is the first to be accepted.
    for (const char* typed : {"A", "..", "x\\y", "q/", "AB"}) Answer(typed);
    RenameSelected(p);
    EXPECT_EQ(TableNames(1), (Names{"..", "a", "ab", "b"})) << "lower case, sorted in";
    EXPECT_FALSE(EntryAt(p.archive, 1, 3)->selected) << "AUTO_DESELECT";
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(TrimRight(test::RowText(p.host.text, kStatusRow)).substr(0, 10), "   0 file ");
}

TEST_F(EditTest, RenameShowsItsPrompt) {
    Add("main", {"old"});
    Show("main", {"old"});
    try {
        RenameSelected(p);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_NE(test::ScreenText(p.host.text).find("New name for \"old\" : "), std::string::npos);
    EXPECT_NE(test::ScreenText(p.host.text).find(" Rename "), std::string::npos);
}

// Folders are visited in sorted order: games, main, zed. The new name a_1 sorts first, so the
// table of zed moves from 3 to 1 and that of main from 2 to 3.
TEST_F(EditTest, RenameOfAFolderMovesItsTableAndLeavesMainAlone) {
    Add("main", {"m1"});
    Add("games", {"g1"});
    Add("zed", {"z1", "z2"});
    p.flags.archive_saved = true;
    Show("", {"main", "games", "zed"});
    script.Wait(20).Key(test::kEsc);  // games stays
    Answer("A_1");                    // zed; main is never asked about
    RenameSelected(p);
    EXPECT_EQ(TableNames(0), (Names{"a_1", "games", "main"}));
    EXPECT_EQ(TableNames(1), (Names{"..", "z1", "z2"}));
    // Slot 2 is z1. The names are padded to eight characters, hence the trailing blank.
    EXPECT_EQ(NameText(EntryAt(p.archive, 1, 2)->folder), "calcdir ") << "folder field kept";
    EXPECT_EQ(TableNames(3), (Names{"..", "m1"}));
    EXPECT_TRUE(EntryAt(p.archive, 0, 2)->selected) << "games unchanged, still selected";
    EXPECT_FALSE(p.flags.archive_saved);
}

TEST_F(EditTest, RenameWithoutAutoDeselectKeepsTheMark) {
    p.config.auto_deselect = false;
    Add("main", {"a"});
    p.flags.archive_saved = true;
    Show("main", {"a"});
    Answer("z");
    RenameSelected(p);
    EXPECT_EQ(TableNames(1), (Names{"..", "z"}));
    EXPECT_TRUE(EntryAt(p.archive, 1, 2)->selected);
}

// An empty or blank answer skips the entry and is not asked again, so two answers are enough for
// two variables, and the archive still counts as saved.
TEST_F(EditTest, RenameWithEmptyAnswersChangesNothing) {
    Add("main", {"b", "a"});
    p.flags.archive_saved = true;
    Show("main", {"a", "b"});
    Answer("");
    Answer("   ");
    RenameSelected(p);
    EXPECT_EQ(TableNames(1), (Names{"..", "a", "b"}));
    EXPECT_TRUE(p.flags.archive_saved);
}

// The arrows beside Delete and Rename on the main screen run the two commands.
TEST_F(EditTest, MainScreenArrowsRunDeleteAndRename) {
    p.config.joke_range = 0;
    Add("main", {"a", "b"});
    Show("main", {"a", "b"});
    DrawMainScreen(p);
    // After a becomes c the order is "..", b, c. The command must still ask for b, and must not
    // ask for c again, or the queued answers would not fit.
    script.Wait(20).Press(31, 7).Wait(5).Release();  // Rename: a, then b
    Answer("c");
    Answer("");
    script.Wait(20).Press(31, 5).Wait(5).Release().Wait(20).Keys("Y");
    // The loop has no end of its own here; it stops when the script runs out of input, after both
    // commands are done.
    EXPECT_THROW(MainLoop(p), ScriptExhausted);
    EXPECT_EQ(TableNames(1), (Names{"..", "c"}))
        << "a renamed c and deselected; b, still selected after the empty answer, deleted";
}

}  // namespace
}  // namespace kelmo
