/*
 * Drives the archive save against scripted keys and a test disk, then checks the written files,
 * the lines in the saving window, the status row, the selection and the saved flag. A test fills
 * the archive with Add, picks the shown folder and its marks with Show, queues input with Answer,
 * Typed and Dismiss, and then calls SaveChosenWay, which uses that input up as it runs. The queue
 * therefore has to be filled before the call. When no input is left the save stops where it waits,
 * and Waits reports this, so the question or summary of that moment can be read off the screen.
 */
#include "archive/save.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "archive/load.h"
#include "formats/ti_file.h"
#include "shell/main_loop.h"
#include "tests/archive/archive_files.h"

namespace kelmo {
namespace {

using test::Data;
using test::Names;
using test::VarData;

// "folder:" for a folder entry, the name alone for a variable, in table order.
Names GroupTable(const Data& file) {
    // An unreadable file gives one marker entry instead of a table, so a comparison fails with a
    // readable difference and nothing dereferences a missing result. The colon keeps a folder
    // apart from a variable of the same name.
    Names names;
    const auto read = ReadTiFile(file);
    if (!read) return {"<not a file>"};
    for (const TiFileItem& item : read->items) {
        const std::string name = TrimRight(NameText(item.name));
        names.push_back(item.IsFolder() ? name + ":" : name);
    }
    return names;
}

// A progress line: the variable at the text column, the file at the file column.
std::string Line(const std::string& variable, const std::string& file) {
    // Pads the variable to 18 characters before the arrow: main\a has 6, so 12 blanks follow. A
    // longer text would make the unsigned subtraction wrap; a folder and a name of 8 characters
    // each, with the backslash, come to 17 and still fit.
    return variable + std::string(18 - variable.size(), ' ') + "--> " + file;
}

class SaveTest : public test::ArchiveFiles {
  protected:
    Names FilesOnDisk() const {
        Names names;
        // A listing that fails counts as an empty directory here.
        for (const DirEntry& e : p.host.disk.List(".", "*", FolderEntries::Omitted).value_or(std::vector<DirEntry>{})) {
            names.push_back(e.name);
        }
        return names;
    }
    // The line of the " Saving archive... " window on `row`, from its text column.
    std::string WindowLine(int row) const {
        // Trailing blanks go but leading ones stay, which is why expected summaries start with the
        // blanks of a count right-aligned in three places: "  3", " 20", "240".
        return TrimRight(test::RowText(p.host.text, row, 23, 34));
    }
    // Runs the save up to its summary, which then waits; the screen shows it.
    void SaveUntilSummary(uint8_t choice, std::string_view browsed) {
        // Keys for earlier questions must be queued already, and none for the summary itself, or
        // the save would run past it.
        EXPECT_TRUE(Waits([&] { SaveChosenWay(p, choice, browsed); }));
    }
};

// The folders main (two variables, one selected) and prog (one variable), both selected.
TEST_F(SaveTest, GroupAtTheFolderListTakesEveryVariableOfTheSelectedFolders) {
    Add("main", {"a", "b"});
    Add("prog", {"p1"});
    Add("zed", {"z"});
    // Inside main only a is marked, yet b is expected in the file too: a selected folder counts as
    // a whole, whatever is marked in it.
    Show("main", {"a"});
    Show("", {"main", "prog"});
    SaveUntilSummary(save_choice::kGroup, "grp.92g");
    EXPECT_EQ(GroupTable(FileBytes("grp.92g")), (Names{"main:", "a", "b", "prog:", "p1"}));
    // Five table entries of 16 bytes (two folders, three variables) and 12 bytes for each
    // variable's data come on top of a fixed 66: 66 + 80 + 36 = 182, the number the summary shows.
    const int32_t size = 66 + 16 * 5 + 3 * 12;
    EXPECT_EQ(FileBytes("grp.92g").size(), static_cast<size_t>(size));
    EXPECT_TRUE(OnScreen(" Saving archive... "));
    EXPECT_EQ(WindowLine(4), Line("main\\a", "GRP.92G"));
    EXPECT_EQ(WindowLine(6), Line("prog\\p1", "GRP.92G"));
    // Rows 4 to 6 hold one progress line per variable, and the summary follows directly below
    // them.
    EXPECT_EQ(WindowLine(7), "  3 vars saved - 182 bytes.");
    EXPECT_EQ(Status(), "Archive saved. Press mouse button or a key to continue...");
    test::ExpectScreen(p.host.text, "save_group_summary");
    EXPECT_EQ(p.archive.title, "grp");
    EXPECT_FALSE(Entry("main", "a")->selected) << "AUTO_DESELECT";
    EXPECT_TRUE(EntryAt(p.archive, 0, FolderIndex("main"))->selected) << "the folders stay selected";
    EXPECT_FALSE(p.flags.archive_saved) << "zed is in no file";
}

TEST_F(SaveTest, GroupInsideAFolderTakesItsSelectedVariables) {
    Add("main", {"a", "b"});
    Show("main", {"b"});
    Typed("One");  // no name from the browser: it is asked for
    Dismiss();
    SaveChosenWay(p, save_choice::kGroup, "");
    // The typed "One" ends up as one.92g: lower-cased, with the extension added.
    EXPECT_EQ(GroupTable(FileBytes("one.92g")), (Names{"main:", "b"}));
    EXPECT_EQ(p.archive.folder, FolderIndex("main")) << "the save leaves the shown folder";
    EXPECT_FALSE(Entry("main", "b")->selected);
    EXPECT_FALSE(p.flags.archive_saved);
}

TEST_F(SaveTest, SavingTheWholeArchiveMarksItSaved) {
    Add("main", {"a"});
    Add("prog", {"p1"});
    Show("", {"main", "prog"});
    Dismiss();
    SaveChosenWay(p, save_choice::kGroup, "all");
    // The flag needs every variable of the archive in a file. Both folders were selected, so
    // nothing is left out, unlike in the two tests above.
    EXPECT_TRUE(p.flags.archive_saved);
    EXPECT_EQ(p.archive.title, "all");
    EXPECT_EQ(FilesOnDisk(), (Names{"all.92g"}));
}

TEST_F(SaveTest, AnExistingGroupFileIsReplacedAfterTheQuestion) {
    Add("main", {"a"});
    WriteTestFile("old.92g", {1, 2, 3});
    Show("main", {"a"});
    // Nothing is queued, so the save stops at the question and leaves its window open. The window
    // has to be closed by hand before the next save starts.
    EXPECT_TRUE(Waits([&] { SaveChosenWay(p, save_choice::kGroup, "old.92g"); }));
    EXPECT_TRUE(OnScreen(" Save group file "));
    EXPECT_TRUE(OnScreen("   File \"old.92g\" already exists.   "));
    CloseWindow(p);
    // The skip comes first and must leave a selected, since the overwrite in the second round has
    // nothing to write otherwise.
    for (const char* answer : {"S", "O"}) {
        Answer(answer);
        Dismiss();
        SaveChosenWay(p, save_choice::kGroup, "old.92g");
    }
    EXPECT_EQ(GroupTable(FileBytes("old.92g")), (Names{"main:", "a"}));
    EXPECT_EQ(p.archive.title, "old");
    EXPECT_TRUE(p.flags.archive_saved);
}

// Another program writes the file between the question and the write: it is asked about then,
// never replaced unasked.
class AppearingFileTest : public SaveTest {
  protected:
    // The first piece written makes `name` on the disk, as another program would.
    void MadeDuringTheWrite(const std::string& name) {
        // The probe runs inside the save's own write, and returning 0 lets that write go on. The
        // name is captured by value because the probe outlives this call. A second Disk object on
        // the same directory does the foreign write, so the probe isn't entered again, and the
        // Exists check keeps later pieces from writing the file twice.
        p.host.disk.SetWriteProbe([this, name](size_t) {
            const Disk other(p.host.disk.CurrentDirectory());
            if (!other.Exists(name)) {
                EXPECT_TRUE(other.WriteFile(name, {9}, Replace::Never));
            }
            return 0;
        });
    }
};

TEST_F(AppearingFileTest, AGroupFileIsAskedAboutAgainAndReplacedOnOverwrite) {
    Add("main", {"a"});
    Show("main", {"a"});
    MadeDuringTheWrite("late.92g");
    // No file exists when the save starts, so the question seen here can only come from the file
    // made during the write.
    EXPECT_TRUE(Waits([&] { SaveChosenWay(p, save_choice::kGroup, "late"); }));
    EXPECT_TRUE(OnScreen("   File \"late.92g\" already exists.   "));
    // The other program's byte is intact, and neither the flag nor the title moves while the
    // question is open.
    EXPECT_EQ(FileBytes("late.92g"), Data{9});
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(p.archive.title, "no_name");
    CloseWindow(p);  // the question
    CloseWindow(p);  // the saving window
    // A new probe takes the place of the first, so this save meets a file under its own name as
    // well.
    MadeDuringTheWrite("again.92g");
    Answer("O");
    Dismiss();
    SaveChosenWay(p, save_choice::kGroup, "again");
    EXPECT_EQ(GroupTable(FileBytes("again.92g")), (Names{"main:", "a"}));
    EXPECT_EQ(p.archive.title, "again");
    EXPECT_TRUE(p.flags.archive_saved);
}

TEST_F(AppearingFileTest, ASeparateFileSkippedThenIsKept) {
    Add("main", {"a", "b"});
    Show("main", {"a", "b"});
    MadeDuringTheWrite("a.92s");
    // One answer is enough: the probe makes a.92s and no other file, so b is written without a
    // question.
    Answer("S");
    SaveUntilSummary(save_choice::kSeparate, "");
    EXPECT_EQ(FileBytes("a.92s"), Data{9});
    EXPECT_EQ(FileBytes("b.92s"), WriteSingleFile(MakeVarName("main"), MakeVarName("b"), 0x0C, VarData("b")));
    // The skipped a leaves no progress line, so b stands on the first row. One file is 66 + 16 +
    // 12 = 94 bytes.
    EXPECT_EQ(WindowLine(4), Line("main\\b", "B.92S"));
    EXPECT_EQ(WindowLine(5), "  1 file saved - 94 bytes.");
    // A single skipped variable is enough to keep the archive from counting as saved.
    EXPECT_FALSE(p.flags.archive_saved);
}

TEST_F(SaveTest, SeparateFilesAndTheSameNameInAnotherFolder) {
    Add("main", {"x1"}, 0x0B);
    Add("work", {"x1"}, 0x0B);
    Add("work", {"y"}, 0x00);
    Show("", {"main", "work"});
    // The question is about a file of this same save: main\x1 has just become x1.92t, and work\x1
    // would get the same file name.
    Answer("R");
    Typed("x2");
    SaveUntilSummary(save_choice::kSeparate, "");
    EXPECT_EQ(FilesOnDisk(), (Names{"x1.92t", "x2.92t", "y.92e"}));
    EXPECT_EQ(FileBytes("x1.92t"), WriteSingleFile(MakeVarName("main"), MakeVarName("x1"), 0x0B, VarData("x1")));
    EXPECT_EQ(GroupTable(FileBytes("x2.92t")), Names{"x2"}) << "the file carries the new name";
    EXPECT_EQ(FieldToName(ReadTiFile(FileBytes("x2.92t"))->header.default_folder), MakeVarName("work"))
        << "the file names the variable's own folder";
    EXPECT_EQ(WindowLine(4), Line("main\\x1", "X1.92T"));
    // The progress line pairs the archive's name, still x1, with the new file name.
    EXPECT_EQ(WindowLine(5), Line("work\\x1", "X2.92T"));
    EXPECT_EQ(WindowLine(7), "  3 files saved - 282 bytes.");
    EXPECT_FALSE(EntryAt(p.archive, 0, FolderIndex("work"))->selected) << "folder deselected";
    // Several files together can hold the whole archive; the flag doesn't depend on a single group
    // file.
    EXPECT_TRUE(p.flags.archive_saved);
}

TEST_F(SaveTest, SeparateWithEveryVariableSkipped) {
    Add("main", {"a", "b"});
    WriteTestFile("a.92s", {1});
    WriteTestFile("b.92s", {2});
    Show("main", {"a", "b"});
    // Two ways to skip: a by the skip key, b by choosing rename and then giving an empty name.
    Answer("S");
    Answer("R");
    Typed("");
    SaveUntilSummary(save_choice::kSeparate, "");
    // With no progress lines the summary moves up to the first row, and zero takes the singular.
    EXPECT_EQ(WindowLine(4), "  0 file saved - 0 byte.");
    EXPECT_EQ(FileBytes("a.92s"), Data{1});
    EXPECT_FALSE(p.flags.archive_saved);
}

TEST_F(SaveTest, EmptyFoldersOrNothingSelectedSaveNothingAndShowNothing) {
    Add("main", {"a"});
    Add("empty", {});
    Show("", {"empty"});
    // Taken while the list of folders is shown, so the list has to be shown again before the final
    // comparison.
    const TextPage before = p.host.text;
    for (uint8_t choice : {save_choice::kGroup, save_choice::kSeparate, save_choice::kExit}) {
        SaveChosenWay(p, choice, "x.92g");  // a question or a wait would end the script
    }
    Show("main", {});
    SaveChosenWay(p, save_choice::kGroup, "x.92g");
    EXPECT_EQ(FilesOnDisk(), Names{});
    Show("", {});
    EXPECT_EQ(p.host.text.cells, before.cells);
}

TEST_F(SaveTest, AGroupOfMoreThan255EntriesIsRefusedUpFront) {
    for (const char* folder : {"f1", "f2", "f3"}) {
        std::vector<std::string> names;
        for (int i = 0; i < 85; ++i) names.push_back("v" + std::to_string(i));
        // Pointers are collected only after the names are complete, because growing the vector
        // moves its strings and would leave earlier c_str() pointers dangling.
        std::vector<const char*> pointers;
        for (const auto& n : names) pointers.push_back(n.c_str());
        Add(folder, pointers);
    }
    Show("", {"f1", "f2", "f3"});
    EXPECT_TRUE(Waits([&] { SaveChosenWay(p, save_choice::kGroup, "big"); }));
    // Folder entries count too: 3 folders and 3 * 85 variables make 258. The refusal comes before
    // any file is made.
    EXPECT_EQ(Status(), "The selection holds 258 entries: a group file holds at most 255. Nothing saved");
    EXPECT_EQ(FilesOnDisk(), Names{});
}

// The disk fails: the system's reason is shown, nothing counts as saved, the selection stays
// for another try.
TEST_F(SaveTest, AFailedWriteIsShownAndNotCounted) {
    Add("main", {"a", "b"});
    WriteTestFile("g.92g", {7});
    // Without the confirmation the existing g.92g leads straight to the write, which the probe
    // then fails with the error number it returns.
    p.config.file_overwrite_confirm = false;
    p.host.disk.SetWriteProbe([](size_t) { return ENOSPC; });
    Show("main", {"a", "b"});
    EXPECT_TRUE(Waits([&] { SaveChosenWay(p, save_choice::kGroup, "g"); }));
    EXPECT_EQ(Status(), std::string("\"g.92g\" not saved: ") + std::strerror(ENOSPC));
    CloseWindow(p);
    // Passes the error message, so this second try reaches its summary.
    Answer(" ");
    SaveUntilSummary(save_choice::kGroup, "g");
    EXPECT_EQ(WindowLine(4), "  0 var saved - 0 byte.");
    EXPECT_EQ(Status(), "Not every file was saved. Press mouse button or a key to continue...");
    // The old contents survive the failed replacement, so a failed save costs the user nothing
    // that was there.
    EXPECT_EQ(FileBytes("g.92g"), Data{7});
    EXPECT_EQ(p.archive.title, "no_name");
    CloseWindow(p);

    Answer(" ");  // a.92s fails
    Answer(" ");  // b.92s fails
    SaveUntilSummary(save_choice::kSeparate, "");
    // Two variables were tried and the summary sits on row 6, two rows lower than after the failed
    // group.
    EXPECT_EQ(WindowLine(6), "  0 file saved - 0 byte.");
    EXPECT_TRUE(Entry("main", "a")->selected && Entry("main", "b")->selected);
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(FilesOnDisk(), Names{"g.92g"});
}

TEST_F(SaveTest, NamesNeverMakePaths) {
    struct Case {
        std::string name, file;
    };
    // Slashes, NUL and control characters turn into underscores one for one, and so does each dot
    // of "." and "..". An empty name gets a single underscore, while "..x" and a backslash stay as
    // they are. The NUL case needs its explicit length of 3, or the string would end after the a.
    const Case cases[] = {
        {"a/b", "a_b"}, {"..", "__"}, {".", "_"}, {"", "_"}, {"..x", "..x"},
        {std::string("a\0b", 3), "a_b"}, {"t\x01\x1f\x7f", "t___"}, {"\\x", "\\x"},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.name), c.file) << c.name;

    Add("main", {"a/b", "..", "ok"});
    Show("main", {"a/b", "..", "ok"});
    SaveUntilSummary(save_choice::kSeparate, "");
    EXPECT_EQ(FilesOnDisk(), (Names{"__.92s", "a_b.92s", "ok.92s"}));
    // The window shows the variable's real name beside the changed, upper-cased file name.
    EXPECT_EQ(WindowLine(4), Line("main\\..", "__.92S"));
    EXPECT_EQ(WindowLine(5), Line("main\\a/b", "A_B.92S"));
}

TEST_F(SaveTest, ProgressLinesScrollOnceTheWindowIsFull) {
    std::vector<std::string> names;
    for (int i = 10; i < 30; ++i) names.push_back("v" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const auto& n : names) pointers.push_back(n.c_str());
    Add("main", pointers);
    Show("", {"main"});
    SaveUntilSummary(save_choice::kGroup, "many");
    // Progress lines have rows 4 to 19, 16 in all, so of v10 to v29 the last 16 remain.
    EXPECT_EQ(WindowLine(4), Line("main\\v14", "MANY.92G")) << "four lines went off the top";
    EXPECT_EQ(WindowLine(19), Line("main\\v29", "MANY.92G"));
    // 66 + 16 * 21 + 12 * 20 = 642, the folder's entry being the twenty-first.
    EXPECT_EQ(WindowLine(20), " 20 vars saved - 642 bytes.");
}

// Fifteen megabytes in 240 files: the summary shows every digit, going on over the next line
// where the window is too narrow.
TEST_F(SaveTest, TheSummaryShowsEveryDigit) {
    for (const char* folder : {"a", "b", "c"}) {
        ASSERT_TRUE(EnterFolder(p.devices.heap, p.archive, MakeVarName(folder)));
        for (int i = 0; i < 80; ++i) {
            VarEntry e;
            e.name = MakeVarName(folder + std::to_string(i));
            e.folder = MakeVarName(folder);
            e.type = 0x0C;
            // The variables go in directly, with data far larger than the fixture's usual 6 bytes.
            e.data = CountedBlock(p.devices.heap, VarData(folder, 63'996));
            e.size = 63'996;
            ASSERT_TRUE(InsertVariable(p.devices.heap, p.archive, std::move(e)));
        }
    }
    Show("", {"a", "b", "c"});
    SaveUntilSummary(save_choice::kSeparate, "");
    // A file is 66 + 16 + 63,996 + 6 = 64,084 bytes, and 240 of them make 15,380,160. The full
    // sentence has 35 characters for a window of 34 columns, so it breaks before "bytes." and
    // takes two rows.
    EXPECT_EQ(WindowLine(19), "240 files saved - 15,380,160");
    EXPECT_EQ(WindowLine(20), "bytes.");
    EXPECT_TRUE(p.flags.archive_saved);
}

// Saved, loaded again: the same folders, names, types, data and sizes.
TEST_F(SaveTest, GroupAndSeparateFilesLoadBackTheSame) {
    Add("main", {"a", "b"}, 0x00);
    Add("prog", {"p1"}, 0x12);
    Show("", {"main", "prog"});
    Dismiss();
    SaveChosenWay(p, save_choice::kGroup, "all");
    Dismiss();
    // The group save leaves the folders selected, so this one takes the same variables without
    // another Show.
    SaveChosenWay(p, save_choice::kSeparate, "");
    const Names before = AllVariables();
    LoadChosenFile(p, load_choice::kLoad, "all.92g");
    EXPECT_EQ(AllVariables(), before);
    EXPECT_EQ(Entry("prog", "p1")->type, 0x12);
    EXPECT_EQ(Entry("prog", "p1")->size, 6);
    EXPECT_EQ(DataOf("prog", "p1"), VarData("p1"));
    LoadChosenFile(p, load_choice::kLoad, "p1.92p");
    // Loading a single-variable file replaces the archive and puts the variable into main,
    // although it was saved from prog.
    EXPECT_EQ(AllVariables(), Names{"main\\p1"});
    EXPECT_EQ(DataOf("main", "p1"), VarData("p1"));
}

TEST_F(SaveTest, TheBackupChoiceAsksForTheBackupFilesNameWithoutTheArchive) {
    Add("main", {"a"});
    Show("main", {"a"});
    EXPECT_TRUE(Waits([&] { SaveChosenWay(p, save_choice::kBackup, ""); }));
    EXPECT_TRUE(OnScreen(" Save backup file "));
    EXPECT_TRUE(OnScreen("Name of backup file :"));
    EXPECT_EQ(FilesOnDisk(), Names{});
}

// The browser's places are no file names: a group or a backup chosen on one asks for a name.
class SaveOnAPlaceTest : public SaveTest,
                         public ::testing::WithParamInterface<std::tuple<uint8_t, const char*>> {};

TEST_P(SaveOnAPlaceTest, AsksForAName) {
    const auto [choice, place] = GetParam();
    Add("main", {"a"});
    Show("main", {"a"});
    EXPECT_TRUE(Waits([&] { SaveChosenWay(p, choice, place); }));
    EXPECT_TRUE(OnScreen(choice == save_choice::kGroup ? "Name of group file :"
                                                       : "Name of backup file :"));
    EXPECT_EQ(FilesOnDisk(), Names{});
}

// Two choices times two places give four tests.
INSTANTIATE_TEST_SUITE_P(GroupAndBackup, SaveOnAPlaceTest,
                         ::testing::Combine(::testing::Values(save_choice::kGroup,
                                                              save_choice::kBackup),
                                            ::testing::Values("~", "/")));

TEST_F(SaveTest, TheWholeArchiveInGroupsOfAtMost255Entries) {
    std::vector<std::string> names;
    for (int i = 0; i < 95; ++i) names.push_back("v" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const auto& n : names) pointers.push_back(n.c_str());
    for (const char* folder : {"f1", "f2", "f3"}) Add(folder, pointers);
    Add("main", {});
    // f1 and f2 take 96 entries each, so f3 starts at index 192, and its entry with 62 variables
    // fills the file to 255. The other 33 go into the second file below a repeated f3 entry, 34 in
    // all. The empty main gets no entry.
    const auto files = ArchiveAsGroupFiles(p.archive).files;
    ASSERT_EQ(files.size(), 2u);
    const Names first = GroupTable(files[0]), second = GroupTable(files[1]);
    EXPECT_EQ(first.size(), 255u);
    EXPECT_EQ(first[192], "f3:");
    EXPECT_EQ(second.front(), "f3:") << "the folder goes on under its entry again";
    EXPECT_EQ(second.size(), 1u + 95 - 62);
}

// Through the main screen: Save, Group in the browser with nothing selected there, a name.
TEST_F(SaveTest, TheSaveButtonSavesAGroupNamedInTheBrowser) {
    Add("main", {"a"});
    Show("main", {"a"});
    // All input for the run is queued up front, through to the X that makes MainLoop return. Were
    // the archive not counted as saved, Exit would ask and find no key left.
    script.Wait(100).Keys("S").Wait(100).Keys("G");
    Typed("grp");
    Dismiss();
    script.Wait(100).Keys("X");
    MainLoop(p);
    EXPECT_EQ(GroupTable(FileBytes("grp.92g")), (Names{"main:", "a"}));
    EXPECT_TRUE(p.flags.archive_saved) << "the whole archive was saved: Exit asked nothing";
    EXPECT_EQ(p.screen.level, 0);
}

}  // namespace
}  // namespace kelmo
