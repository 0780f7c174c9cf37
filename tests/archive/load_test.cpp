#include "archive/load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/ti_file.h"
#include "shell/main_loop.h"
#include "tests/archive/archive_files.h"

namespace kelmo {
namespace {

using test::Data;
using test::Names;
using test::VarData;

std::vector<uint8_t> Single(const char* name, uint8_t type = 0x00) {
    return WriteSingleFile(MakeVarName(name), type, VarData(name));
}

// A group of folders with their variables: {"games", {"g1", "g2"}}; a folder named "" stands
// for variables that come before any folder entry.
struct GroupFolder {
    const char* folder;
    std::vector<const char*> names;
};
std::vector<uint8_t> Group(std::vector<GroupFolder> folders) {
    std::vector<Data> data;
    for (const auto& f : folders) {
        for (const char* name : f.names) data.push_back(VarData(name));
    }
    std::vector<TiGroupEntry> entries;
    size_t next = 0;
    for (const auto& f : folders) {
        if (*f.folder) entries.push_back({MakeVarName(f.folder), kTiFolderEntry, {}});
        for (const char* name : f.names) entries.push_back({MakeVarName(name), 0x0C, data[next++]});
    }
    return *WriteGroupFile(entries);
}

class LoadTest : public test::ArchiveFiles {};

TEST_F(LoadTest, LoadOfASingleFileReplacesTheArchive) {
    Add("main", {"old"});
    Add("games", {"g"});
    WriteTestFile("x1.92e", Single("x1"));
    EXPECT_FALSE(LoadChosenFile(p, load_choice::kLoad, "x1.92e"));
    EXPECT_EQ(AllVariables(), (Names{"main\\x1"}));
    EXPECT_EQ(DataOf("main", "x1"), VarData("x1"));
    EXPECT_EQ(Entry("main", "x1")->size, 6) << "the data length less the 4 leading bytes";
    EXPECT_EQ(Entry("main", "x1")->type, 0x00);
    EXPECT_EQ(NameText(Entry("main", "x1")->folder), "main    ");
    EXPECT_EQ(p.archive.title, "x1");
    EXPECT_TRUE(p.flags.archive_saved);
}

TEST_F(LoadTest, MergeOfASingleFileGoesIntoTheShownFolderOrMain) {
    Add("games", {"g"});
    WriteTestFile("x1.92e", Single("x1"));
    WriteTestFile("x2.92e", Single("x2"));
    p.flags.archive_saved = true;
    p.archive.title = "mine";
    Show("games", {});
    LoadChosenFile(p, load_choice::kMerge, "x1.92e");
    Show("", {});
    LoadChosenFile(p, load_choice::kMerge, "x2.92e");
    EXPECT_EQ(AllVariables(), (Names{"games\\g", "games\\x1", "main\\x2"}));
    EXPECT_EQ(p.archive.folder, FolderIndex("main")) << "main made current";
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(p.archive.title, "no_name");
}

TEST_F(LoadTest, LoadOfAGroupRecreatesItsFoldersAtTheFolderList) {
    WriteTestFile("all.92g", Group({{"zeta", {"z1"}}, {"games", {"g2", "g1"}}, {"main", {"m"}}}));
    LoadChosenFile(p, load_choice::kLoad, "all.92g");
    EXPECT_EQ(TableNames(0), (Names{"games", "main", "zeta"}));
    EXPECT_EQ(AllVariables(), (Names{"games\\g1", "games\\g2", "main\\m", "zeta\\z1"}));
    EXPECT_EQ(NameText(Entry("games", "g1")->folder), "games   ");
    EXPECT_EQ(p.archive.folder, 0);
    EXPECT_EQ(p.archive.title, "all");
}

// Variables before any folder entry, and a group merged while a folder is shown.
TEST_F(LoadTest, GroupVariablesBeforeAnyFolderGoIntoMainOrTheShownFolder) {
    WriteTestFile("loose.92g", Group({{"", {"a", "b"}}, {"prog", {"p"}}}));
    LoadChosenFile(p, load_choice::kMerge, "loose.92g");
    EXPECT_EQ(AllVariables(), (Names{"main\\a", "main\\b", "prog\\p"}));
    WriteTestFile("only.92g", Group({{"", {"a", "b"}}}));
    Add("games", {});
    Show("games", {});
    LoadChosenFile(p, load_choice::kMerge, "only.92g");
    EXPECT_EQ(TableNames(FolderIndex("games")), (Names{"..", "a", "b"}));
}

TEST_F(LoadTest, MergeConflictOverwriteRenameSkip) {
    struct Case {
        const char* keys;
        Names table;
        bool file_data;  // "a" holds the file's data afterwards
    };
    const Case cases[] = {
        {"O", {"..", "a"}, true},
        {"R", {"..", "a", "new"}, false},
        {"S", {"..", "a"}, false},
    };
    WriteTestFile("a.92s", WriteSingleFile(MakeVarName("a"), 0x0C, VarData("z")));
    for (const Case& c : cases) {
        Add("main", {"a"});
        Show("main", {});
        Answer(c.keys);
        if (c.keys[0] == 'R') Typed("NEW");
        LoadChosenFile(p, load_choice::kMerge, "a.92s");
        EXPECT_EQ(TableNames(1), c.table) << c.keys;
        EXPECT_EQ(DataOf("main", "a"), c.file_data ? VarData("z") : VarData("a")) << c.keys;
        if (c.keys[0] == 'R') {
            EXPECT_EQ(DataOf("main", "new"), VarData("z"));
        }
        FreeListData(p.archive);
        FreeListRecords(p.archive);
        InitArchiveList(p);
    }
}

TEST_F(LoadTest, TheConflictQuestion) {
    Add("main", {"a"});
    Show("main", {});
    WriteTestFile("a.92s", Single("a", 0x0C));
    EXPECT_TRUE(Waits([&] { LoadChosenFile(p, load_choice::kMerge, "a.92s"); }));
    EXPECT_TRUE(OnScreen(" Load archive "));
    EXPECT_TRUE(OnScreen("   Variable \"a\" already exists.  "));
}

TEST_F(LoadTest, ALoadWhoseEveryChecksumFailsLeavesAnEmptyNoNameArchive) {
    Add("main", {"old"});
    p.archive.title = "mine";
    Data file = Group({{"main", {"a", "b"}}});
    file[TiDataStart(3) + 5] ^= 0x40;                    // a byte of a
    file[TiDataStart(3) + 10 + 2 + 5] ^= 0x40;           // a byte of b
    WriteTestFile("bad.92g", file);
    EXPECT_TRUE(Waits([&] { LoadChosenFile(p, load_choice::kLoad, "bad.92g"); }));
    EXPECT_EQ(Status(), "Error : checksum error in \"a\", skipping...");
    Answer(" ");
    Answer(" ");
    LoadChosenFile(p, load_choice::kLoad, "bad.92g");
    EXPECT_EQ(AllVariables(), Names{});
    EXPECT_EQ(p.archive.title, "no_name");
    EXPECT_FALSE(p.flags.archive_saved) << "the mark keeps its value";
}

// A file cut short loads what it holds whole, names what it does not, and a Merge keeps what
// the archive had.
TEST_F(LoadTest, ADamagedFileLoadsWhatItCanAndSaysWhatItSkipped) {
    Add("main", {"mine"});
    const Data whole = Group({{"main", {"a", "b", "c"}}});
    WriteTestFile("cut.92g", Data(whole.begin(), whole.end() - 14));  // all of c, most of b
    WriteTestFile("table.92g", Data(whole.begin(), whole.begin() + 60 + 16 * 2 + 3));
    // The message comes once every entry has been looked at.
    EXPECT_TRUE(Waits([&] { LoadChosenFile(p, load_choice::kMerge, "cut.92g"); }));
    EXPECT_EQ(Status(), "\"cut.92g\" is damaged: 2 entries not read: b, c");
    EXPECT_EQ(AllVariables(), (Names{"main\\a", "main\\mine"}));
    EXPECT_TRUE(Waits([&] { LoadChosenFile(p, load_choice::kMerge, "table.92g"); }));
    EXPECT_EQ(Status(), "\"table.92g\" is damaged: 3 entries not read: a, 2 cut off");
    EXPECT_EQ(AllVariables(), (Names{"main\\a", "main\\mine"}));
}

TEST_F(LoadTest, AFileThatCannotBeReadLeavesTheArchiveAlone) {
    Add("main", {"mine"});
    p.archive.title = "mine";
    WriteTestFile("short.92e", Data(59, 0));
    // A pipe or an endless device in a file's place is refused at once, with the reason.
    const std::string folder = p.host.disk.CurrentDirectory();
    ASSERT_EQ(mkfifo((folder + "/pipe.92e").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.92e").c_str()), 0);
    for (const char* name : {"missing.92e", "short.92e", "pipe.92e", "zero.92e"}) {
        EXPECT_TRUE(Waits([&] { LoadChosenFile(p, load_choice::kLoad, name); })) << name;
        EXPECT_NE(Status().find(name), std::string::npos) << Status();
        if (name[0] == 'p' || name[0] == 'z') {
            EXPECT_NE(Status().find("cannot be read (not a regular file)"), std::string::npos)
                << Status();
        }
        Answer(" ");
        LoadChosenFile(p, load_choice::kLoad, name);
        EXPECT_EQ(AllVariables(), (Names{"main\\mine"})) << name;
        EXPECT_EQ(p.archive.title, "mine");
    }
}

TEST_F(LoadTest, ABackupFileIsHandedOn) {
    Add("main", {"mine"});
    p.archive.title = "mine";
    WriteTestFile("back.92b", WriteBackupFile("2.1", Data(100, 1)));
    struct Case {
        uint8_t choice;
        const char* file;
        const char* message;
    };
    // No calculator: the backup's way to it ends at the calculator search, once the user has
    // said Yes to sending it.
    for (const Case& c : {Case{load_choice::kLoad, "back.92b",
                               "Error : LPT1 absent: set LPT1_DEVICE in kelmo!.ini or choose another port"},
                          Case{load_choice::kMerge, "BACK.92B", "\"BACK.92B\" cannot be read (not found): nothing sent"}}) {
        const bool asked = c.choice == load_choice::kLoad;
        if (asked) Answer("y");
        EXPECT_TRUE(Waits([&] { LoadChosenFile(p, c.choice, c.file); })) << c.file;
        EXPECT_EQ(Status(), c.message);
        if (asked) Answer("y");
        Answer(" ");
        LoadChosenFile(p, c.choice, c.file);
        EXPECT_EQ(AllVariables(), (Names{"main\\mine"}));
        EXPECT_EQ(p.archive.title, "mine");
        EXPECT_FALSE(p.flags.archive_saved);
    }
}

// Load Txt: the text file becomes a TEXT variable of main, and the archive is not saved.
TEST_F(LoadTest, LoadTxtImportsTheTextFile) {
    Add("games", {"g"});
    p.flags.archive_saved = true;
    p.archive.title = "mine";
    const std::string dos = "ab\r\ncd\r\n";
    WriteTestFile("README.TXT", Data(dos.begin(), dos.end()));
    Show("", {});
    EXPECT_FALSE(LoadChosenFile(p, load_choice::kLoadTxt, "README.TXT"));
    EXPECT_EQ(AllVariables(), (Names{"games\\g", "main\\readme"}));
    EXPECT_EQ(DataOf("main", "readme"), (Data{0, 0, 0, 0, 0, 13, 0, 1, 0x20, 'a', 'b', 0x0D, 0x0D,
                                             'c', 'd', 0x0D, 0x0D, 0x00, 0xE0}));
    EXPECT_EQ(Entry("main", "readme")->type, var_type::kText);
    EXPECT_FALSE(p.flags.archive_saved) << "Exit asks again";
    EXPECT_EQ(p.archive.title, "mine");
}

TEST_F(LoadTest, OnlyAMergeUnderMultiMergeAsksForTheBrowserAgain) {
    WriteTestFile("x1.92e", Single("x1"));
    WriteTestFile("x2.92e", Single("x2"));
    for (bool multi : {false, true}) {
        p.config.multi_merge = multi;
        EXPECT_FALSE(LoadChosenFile(p, load_choice::kLoad, "x1.92e"));
        EXPECT_EQ(LoadChosenFile(p, load_choice::kMerge, "x2.92e"), multi);
        EXPECT_FALSE(LoadChosenFile(p, load_choice::kExit, ""));
    }
}

// A folder that finds no room (the archive holds 32) keeps its variables out of every other
// folder; the next folder of the file is read as usual.
TEST_F(LoadTest, AFolderWithoutRoomLeavesItsVariablesOut) {
    for (int f = 1; f < 32; ++f) Add(("f" + std::to_string(f + 10)).c_str(), {});
    WriteTestFile("more.92g", Group({{"new", {"n1", "n2"}}, {"main", {"m"}}}));
    EXPECT_TRUE(Waits([&] { LoadChosenFile(p, load_choice::kMerge, "more.92g"); }));
    EXPECT_EQ(Status(), "The archive holds 32 folders: no room for folder \"new\"");
    Answer(" ");
    LoadChosenFile(p, load_choice::kMerge, "more.92g");
    EXPECT_EQ(FolderIndex("new"), 0);
    EXPECT_EQ(TableNames(FolderIndex("main")), (Names{"..", "m"}));
    EXPECT_EQ(AllVariables().size(), 1u);
}

// A folder of 200 variables: what does not fit is told in one message that counts and names
// them, and the archive, lacking them, neither counts as saved nor takes the file's title.
TEST_F(LoadTest, VariablesAFullFolderLeavesOutAreToldOnceAndTheArchiveIsNotTheFile) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("v" + std::to_string(1000 + i).substr(1));
    std::vector<const char*> pointers;
    for (const auto& n : names) pointers.push_back(n.c_str());
    WriteTestFile("big.92g", Group({{"big", pointers}}));
    EXPECT_TRUE(Waits([&] { LoadChosenFile(p, load_choice::kLoad, "big.92g"); }));
    const size_t loaded = AllVariables().size();
    const size_t left = 200 - loaded;
    EXPECT_EQ(loaded, 95u);
    EXPECT_EQ(left, 105u);
    EXPECT_EQ(Status(),
              "105 variables not loaded, a folder holds 95: big\\v095, big\\v096, 103 more");
    Answer(" ");
    LoadChosenFile(p, load_choice::kLoad, "big.92g");  // one key is enough
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(p.archive.title, "no_name");

    WriteTestFile("small.92g", Group({{"big", {"a", "b"}}}));
    LoadChosenFile(p, load_choice::kLoad, "small.92g");
    EXPECT_TRUE(p.flags.archive_saved) << "a whole file stands for the archive";
    EXPECT_EQ(p.archive.title, "small");
}

// A file cut short is not the archive loaded from it either.
TEST_F(LoadTest, ALoadOfADamagedFileIsNotTheFile) {
    const Data whole = Group({{"main", {"a", "b", "c"}}});
    WriteTestFile("cut.92g", Data(whole.begin(), whole.end() - 14));
    Answer(" ");
    LoadChosenFile(p, load_choice::kLoad, "cut.92g");
    EXPECT_EQ(AllVariables(), Names{"main\\a"});
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(p.archive.title, "no_name");
}

TEST_F(LoadTest, ForeignFileLoads) {
    // Another writer's single file: zero padding, attribute and reserved bytes, version 2.0,
    // its own comment and default folder.
    Data file = Single("hello", 0x0B);
    file[8] = 2;
    std::copy_n("\0\0\0\0\0\0\0", 8, file.begin() + 10 + 0);  // no default folder
    std::copy_n("from elsewhere", 14, file.begin() + 18);
    std::fill(file.begin() + 60 + 4 + 5, file.begin() + 60 + 12, 0);  // name padded with zeros
    file[60 + 13] = 0x02;
    file[60 + 14] = 0xFF;
    WriteTestFile("hello.92t", file);
    LoadChosenFile(p, load_choice::kLoad, "hello.92t");
    EXPECT_EQ(AllVariables(), (Names{"main\\hello"}));
    EXPECT_EQ(DataOf("main", "hello"), VarData("hello"));
}

// Through the main screen: Load, the browser, a file chosen there.
TEST_F(LoadTest, TheLoadButtonLoadsTheFileChosenInTheBrowser) {
    Add("main", {"old"});
    WriteTestFile("x1.92e", Single("x1"));
    script.Wait(100).Keys("L");
    ClickBrowserEntry(2);
    script.Wait(100).Keys("L").Wait(100).Keys("X");
    MainLoop(p);
    EXPECT_EQ(AllVariables(), (Names{"main\\x1"}));
    EXPECT_EQ(p.archive.title, "x1");
    EXPECT_EQ(p.screen.level, 0);
}

// MULTI_MERGE: each Merge opens the browser again, until it is left.
TEST_F(LoadTest, MultiMergeMergesOneFileAfterAnother) {
    p.config.multi_merge = true;
    WriteTestFile("a.92s", Single("a", 0x0C));
    WriteTestFile("b.92s", Single("b", 0x0C));
    for (int entry : {2, 3}) {
        ClickBrowserEntry(entry);
        script.Wait(100).Keys("M");
    }
    script.Wait(100).Keys("X");
    LoadCommand(p);
    EXPECT_EQ(AllVariables(), (Names{"main\\a", "main\\b"}));
    EXPECT_EQ(p.archive.title, "no_name");
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(p.screen.level, 0);
}

}  // namespace
}  // namespace kelmo
