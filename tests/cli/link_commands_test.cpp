#include <gtest/gtest.h>

#include "archive/load.h"
#include "archive/save.h"
#include "calc/backup_image.h"
#include "lists/var_list.h"
#include "formats/ti_file.h"
#include "tests/cli/cli_rig.h"

namespace kelmo::test {
namespace {

calc::CalcMemory SmallCalculator() {
    calc::CalcMemory memory;
    memory.folders = {
        {"main", {{"x", var_type::kExpr, {0, 0, 0, 0, 1, 2, 3}}, {"notes", var_type::kText, {0, 0, 0, 0, 'h', 'i'}}}},
        {"prgm", {{"x", var_type::kProgram, {0, 0, 0, 0, 9, 9}}}},
        {"work", {{"notes", var_type::kText, {0, 0, 0, 0, 'w'}}}},
    };
    return memory;
}

// A rig whose kelmo!.ini puts the virtual TI-92 with the small calculator on LPT1.
class LinkCommandsTest : public ::testing::Test {
protected:
    LinkCommandsTest() {
        EXPECT_TRUE(Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(SmallCalculator())));
        EXPECT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"), Bytes("LPT1_DEVICE=virtual\n"
                                                                  "VIRTUAL_TI92_MEMORY=calc.mem\n")));
    }
    static std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
    TiFileContents Read(std::string_view name) {
        const auto bytes = Disk().ReadFile(rig.File(name));
        EXPECT_TRUE(bytes) << name;
        return bytes ? ReadTiFile(*bytes).value_or(TiFileContents{}) : TiFileContents{};
    }
    CommandRig rig;
};

TEST_F(LinkCommandsTest, DirListsEveryVariableWithItsFolder) {
    ASSERT_EQ(rig.Run({"dir"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.out, "main\tx\tEXPR\t3\nmain\tnotes\tTEXT\t2\nprgm\tx\tPGRM\t2\nwork\tnotes\tTEXT\t1\n");
    rig.out_is_terminal = true;
    rig.Run({"dir", "-q"});
    EXPECT_EQ(rig.out.substr(0, rig.out.find('\n')), "folder\tname\ttype\tsize");
}

TEST_F(LinkCommandsTest, GetWritesFilesThatTheReadersTakeBack) {
    ASSERT_EQ(rig.Run({"get", "main\\x", "PRGM/X", "-o", "."}), cli::kExitOk) << rig.err;
    const TiFileContents x = Read("x.92e");
    ASSERT_EQ(x.items.size(), 1u);
    EXPECT_EQ(x.items[0].data, (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(Read("x.92p").items.at(0).type, var_type::kProgram);
}

TEST_F(LinkCommandsTest, GetAllIntoAGroupKeepsTheFolders) {
    ASSERT_EQ(rig.Run({"get", "--all", "--group", "all.92g"}), cli::kExitOk) << rig.err;
    ASSERT_EQ(rig.Run({"ls", "all.92g"}), cli::kExitOk);
    EXPECT_EQ(rig.out, "main\tx\tEXPR\t3\nmain\tnotes\tTEXT\t2\nprgm\tx\tPGRM\t2\nwork\tnotes\tTEXT\t1\n");
}

// What `get` writes, the Load command reads; what the Save command writes, `ls` and `send` read.
TEST_F(LinkCommandsTest, FilesGoBothWaysBetweenTheCommandsAndTheFullScreenProgram) {
    ASSERT_EQ(rig.Run({"get", "--all", "--group", "all.92g"}), cli::kExitOk) << rig.err;
    TestProgram loaded(rig.dir.path().string());
    LoadChosenFile(loaded.program, load_choice::kLoad, "all.92g");
    const VarList& archive = loaded.program.archive;
    const int work = FindFolder(archive, MakeVarName("work"));
    ASSERT_NE(work, 0);
    const VarEntry* notes = EntryAt(archive, work, FindVariable(archive, work, MakeVarName("notes")));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->data.bytes().size(), 5u);

    const auto groups = ArchiveAsGroupFiles(archive);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_TRUE(Disk().WriteFile(rig.File("saved.92g"), groups.front()));
    ASSERT_EQ(rig.Run({"ls", "saved.92g"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.out, "main\tnotes\tTEXT\t2\nmain\tx\tEXPR\t3\nprgm\tx\tPGRM\t2\nwork\tnotes\tTEXT\t1\n");
    EXPECT_EQ(rig.Run({"send", "--overwrite", "saved.92g"}), cli::kExitOk) << rig.err;
}

TEST_F(LinkCommandsTest, ConflictsStopTheCommandBeforeAnythingMoves) {
    ASSERT_TRUE(Disk().WriteFile(rig.File("notes.92t"), Bytes("old")));
    EXPECT_EQ(rig.Run({"get", "main\\x", "main\\notes"}), cli::kExitConflict);
    EXPECT_EQ(rig.err, "kelmo: exists (--overwrite replaces it): notes.92t\n");
    EXPECT_FALSE(Disk().Exists(rig.File("x.92e")));
    EXPECT_EQ(*Disk().ReadFile(rig.File("notes.92t")), Bytes("old"));

    EXPECT_EQ(rig.Run({"get", "--all"}), cli::kExitConflict);
    EXPECT_EQ(rig.err, "kelmo: main\\notes and work\\notes would both be notes.92t; fetch them "
                       "into a group with --group\n");

    ASSERT_EQ(rig.Run({"get", "--overwrite", "main\\notes"}), cli::kExitOk);
    EXPECT_EQ(Read("notes.92t").items.at(0).data.size(), 6u);
}

TEST_F(LinkCommandsTest, SendNamesWhatTheCalculatorHasUnlessToldWhatToDo) {
    const std::vector<uint8_t> five{0, 0, 0, 0, 5}, six{0, 0, 0, 0, 6};
    const std::vector<TiGroupEntry> entries{{MakeVarName("main"), var_type::kFolder, {}},
                                            {MakeVarName("x"), var_type::kExpr, five},
                                            {MakeVarName("fresh"), var_type::kExpr, six}};
    ASSERT_TRUE(Disk().WriteFile(rig.File("two.92g"), *WriteGroupFile(entries)));
    EXPECT_EQ(rig.Run({"send", "two.92g"}), cli::kExitConflict);
    EXPECT_EQ(rig.err, "kelmo: on the calculator already (--overwrite replaces, --skip leaves "
                       "them): main\\x\n");
    EXPECT_EQ(rig.Run({"send", "--skip", "two.92g"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.Run({"send", "--overwrite", "two.92g"}), cli::kExitOk) << rig.err;
}

TEST_F(LinkCommandsTest, BackupAndScreenFiles) {
    ASSERT_EQ(rig.Run({"backup", "b.92b"}), cli::kExitOk) << rig.err;
    const auto backup = ReadBackupFile(*Disk().ReadFile(rig.File("b.92b")));
    ASSERT_TRUE(backup);
    EXPECT_TRUE(backup->checksum_ok);
    EXPECT_EQ(rig.Run({"restore", "b.92b"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.Run({"backup", "b.92b"}), cli::kExitConflict);

    ASSERT_EQ(rig.Run({"screen", "s.bmp"}), cli::kExitOk) << rig.err;
    const auto bmp = *Disk().ReadFile(rig.File("s.bmp"));
    EXPECT_EQ(bmp.size(), 4158u);
    EXPECT_EQ(rig.Run({"screen", "s.bmp"}), cli::kExitConflict);
    EXPECT_EQ(rig.Run({"restore", "s.bmp"}), cli::kExitFileError);
    EXPECT_EQ(rig.err, "kelmo: s.bmp: not a TI-92 file\n");
}

// A byte of the display damaged on the line: the screen is asked for again and saved whole.
TEST_F(LinkCommandsTest, ADamagedScreenIsAskedForAgain) {
    ASSERT_EQ(rig.Run({"screen", "clean.bmp"}), cli::kExitOk) << rig.err;
    ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"), Bytes("LPT1_DEVICE=virtual\n"
                                                              "VIRTUAL_TI92_MEMORY=calc.mem\n"
                                                              "VIRTUAL_TI92_FAULT=corrupt 1 500\n")));
    ASSERT_EQ(rig.Run({"screen", "s.bmp"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(*Disk().ReadFile(rig.File("s.bmp")), *Disk().ReadFile(rig.File("clean.bmp")));
}

// A whole backup file whose image the calculator cannot take: the calculator refuses it and
// the command says so, instead of a success with the memory unchanged.
TEST_F(LinkCommandsTest, ARestoreTheCalculatorRefusesFails) {
    ASSERT_TRUE(Disk().WriteFile(rig.File("foreign.92b"),
                                 WriteBackupFile("1.12", std::vector<uint8_t>(3000, 0x41))));
    EXPECT_EQ(rig.Run({"restore", "foreign.92b"}), cli::kExitLinkError);
    EXPECT_EQ(rig.err, "kelmo: backup refused by the calculator: its memory is unchanged\n");
}

TEST_F(LinkCommandsTest, ExitCodes) {
    const struct {
        std::vector<std::string_view> words;
        int code;
        std::string_view err;
    } cases[] = {
        {{"get", "main\\nothing"}, cli::kExitLinkError, "kelmo: not on the calculator: main\\nothing\n"},
        {{"get", "much\\toolongname"}, cli::kExitUsage,
         "kelmo: 'much\\toolongname' is not FOLDER\\NAME of up to 8 characters each\n"},
        {{"send", "missing.92e"}, cli::kExitFileError, "kelmo: missing.92e: not found\n"},
        {{"get", "main\\x", "-o", "no/such/folder"}, cli::kExitFileError, ""},
        {{"dir", "--device", ""}, cli::kExitLinkError,
         "kelmo: LPT1 is absent: give --device PATH or set LPT1_DEVICE in kelmo!.ini\n"},
        {{"dir", "--port", "COM3", "--device", ""}, cli::kExitLinkError,
         "kelmo: COM3 is absent: give --device PATH or set COM3_DEVICE in kelmo!.ini\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rig.Run(c.words), c.code) << c.words.front() << " " << c.words.back();
        if (!c.err.empty()) {
            EXPECT_EQ(rig.err, c.err);
        }
        EXPECT_EQ(rig.err.rfind("kelmo: ", 0), 0u) << rig.err;
    }
}

// A damaged CONT after main\about would end the listing there: every command built on it stops
// with the link error, and nothing is written or sent.
TEST_F(LinkCommandsTest, ADamagedListingStopsEveryCommandBuiltOnIt) {
    calc::CalcMemory memory;
    memory.folders = {{"main", {{"about", var_type::kText, {0, 0, 0, 0, 'h', 'i'}}}},
                      {"games", {{"p1", var_type::kProgram, std::vector<uint8_t>(105, 7)}}}};
    ASSERT_TRUE(Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(memory)));
    ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"), Bytes("LPT1_DEVICE=virtual\n"
                                                              "VIRTUAL_TI92_MEMORY=calc.mem\n"
                                                              "VIRTUAL_TI92_FAULT=corrupt 3 114\n")));
    const std::vector<uint8_t> new_p1(45, 1);
    const std::vector<TiGroupEntry> p1{{MakeVarName("games"), var_type::kFolder, {}},
                                       {MakeVarName("p1"), var_type::kProgram, new_p1}};
    ASSERT_TRUE(Disk().WriteFile(rig.File("p1-new.92g"), *WriteGroupFile(p1)));
    const std::vector<std::vector<std::string_view>> commands{
        {"dir"}, {"get", "--all", "-o", "."}, {"get", "--all", "--group", "all.92g"},
        {"get", "games\\p1"}, {"send", "p1-new.92g"}};
    for (const auto& words : commands) {
        EXPECT_EQ(rig.Run(words), cli::kExitLinkError) << words.front() << " " << words.back();
        EXPECT_EQ(rig.out, "") << words[0];
        EXPECT_EQ(rig.err, "kelmo: unexpected data\n") << words[0];
    }
    EXPECT_FALSE(Disk().Exists(rig.File("about.92t")));
    EXPECT_FALSE(Disk().Exists(rig.File("all.92g")));
}

TEST_F(LinkCommandsTest, AnInterruptEndsTheCommandCleanly) {
    rig.interrupt = 1;
    EXPECT_EQ(rig.Run({"get", "main\\x"}), cli::kExitInterrupted);
    EXPECT_EQ(rig.err, "kelmo: interrupted\n");
    EXPECT_FALSE(Disk().Exists(rig.File("x.92e")));
}

TEST_F(LinkCommandsTest, ProgressOnlyOnATerminal) {
    ASSERT_EQ(rig.Run({"get", "main\\x"}), cli::kExitOk);
    EXPECT_EQ(rig.progress, "");
    rig.err_is_terminal = true;
    ASSERT_EQ(rig.Run({"get", "--overwrite", "main\\x"}), cli::kExitOk);
    EXPECT_NE(rig.progress.find("main\\x"), std::string::npos) << rig.progress;
    EXPECT_NE(rig.progress.find("100%"), std::string::npos) << rig.progress;
    EXPECT_EQ(rig.err, "x.92e\n");
}

}  // namespace
}  // namespace kelmo::test
