/*
 * Runs ls on TI-92 files built by the program's own writers and checks the rows on standard
 * output, the messages on standard error and the exit code. Write puts each file in the rig's
 * folder, where ls finds it by its bare name. Damaged files start as whole ones whose finished
 * bytes are then cut or changed, so a single fault is tested at a time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/ti_file.h"
#include "tests/cli/cli_rig.h"

namespace kelmo::test {
namespace {

// Eight bytes that ls lists as size 4: the first four are not counted.
const std::vector<uint8_t> kData{0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x41, 0x2D};

// A failed ASSERT returns from this helper only; the calling test goes on and its own checks then
// fail too.
void Write(const CommandRig& rig, std::string_view name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(Disk().WriteFile(rig.File(name), bytes, Replace::Allowed));
}

// A folder entry stands before its variables and gives them their folder column; it gets no row of
// its own, so these four entries list as two rows.
std::vector<uint8_t> Group() {
    const std::vector<TiGroupEntry> entries{
        {MakeVarName("main"), var_type::kFolder, {}},
        {MakeVarName("x1"), var_type::kExpr, kData},
        {MakeVarName("prgm"), var_type::kFolder, {}},
        {MakeVarName("hello"), var_type::kProgram, kData},
    };
    return *WriteGroupFile(entries);
}

TEST(FileListingTest, SingleGroupAndBackupFiles) {
    CommandRig rig;
    Write(rig, "x1.92e", WriteSingleFile(MakeVarName("x1"), var_type::kExpr, kData));
    Write(rig, "two.92g", Group());
    // A backup has no folder, so its row begins with a tab, and its size is the full 2500 bytes.
    Write(rig, "back.92b", WriteBackupFile("2.1", std::vector<uint8_t>(2500, 7)));
    EXPECT_EQ(rig.Run({"ls", "x1.92e", "two.92g", "back.92b"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.out,
              "main\tx1\tEXPR\t4\n"
              "main\tx1\tEXPR\t4\n"
              "prgm\thello\tPGRM\t4\n"
              "\tbackup\tBKUP\t2500\n");
    EXPECT_EQ(rig.err, "");
}

TEST(FileListingTest, HeaderOnlyOnATerminal) {
    CommandRig rig;
    Write(rig, "x1.92e", WriteSingleFile(MakeVarName("x1"), var_type::kExpr, kData));
    rig.out_is_terminal = true;
    rig.Run({"ls", "x1.92e"});
    EXPECT_EQ(rig.out, "folder\tname\ttype\tsize\nmain\tx1\tEXPR\t4\n");
}

TEST(FileListingTest, ControlBytesOfNamesAreEscaped) {
    CommandRig rig;
    // Fills all eight bytes of a name. The backslash is escaped as well, so that one in the output
    // can only begin an escape.
    const VarName hostile{0x1B, '[', '2', 'J', '\\', 0xE9, 0x07, 'a'};
    Write(rig, "bad.92e", WriteSingleFile(hostile, var_type::kExpr, kData));
    rig.Run({"ls", "bad.92e"});
    EXPECT_EQ(rig.out, "main\t⬆[2J\\x5Cé\\x07a\tEXPR\t4\n") << "1Bh is the calculator's arrow";
}

TEST(FileListingTest, DamagedAndForeignFilesListWhatTheyCanAndFail) {
    CommandRig rig;
    std::vector<uint8_t> cut = Group();
    cut.resize(cut.size() - 4);  // the last variable's data runs past the end
    Write(rig, "cut.92g", cut);
    std::vector<uint8_t> bad = WriteSingleFile(MakeVarName("x1"), var_type::kExpr, kData);
    // Flipping the last byte makes the checksum disagree; the variable is still listed.
    bad.back() ^= 0xFF;
    Write(rig, "bad.92e", bad);
    Write(rig, "text.txt", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(rig.Run({"ls", "cut.92g", "bad.92e", "text.txt", "missing.92e"}), cli::kExitFileError);
    // One x1 comes from the cut group, whose first variable is whole, and the other from bad.92e.
    // ls goes on after each failure, and the exit code still reports it.
    EXPECT_EQ(rig.out, "main\tx1\tEXPR\t4\nmain\tx1\tEXPR\t4\n");
    EXPECT_EQ(rig.err,
              "kelmo: cut.92g: hello lies outside the file\n"
              "kelmo: bad.92e: x1 fails its checksum\n"
              "kelmo: text.txt: not a TI-92 file\n"
              "kelmo: missing.92e: not found\n");
}

TEST(FileListingTest, UsageErrorsAndHelp) {
    CommandRig rig;
    EXPECT_EQ(rig.Run({"ls"}), cli::kExitUsage);
    EXPECT_EQ(rig.err, "kelmo: 'ls' needs more arguments\nUsage: kelmo ls FILE...\n");
    EXPECT_EQ(rig.Run({"ls", "--bogus", "f"}), cli::kExitUsage);
    EXPECT_EQ(rig.Run({"help", "ls"}), cli::kExitOk);
    EXPECT_EQ(rig.out.rfind("Usage: kelmo ls FILE...\n", 0), 0u);
    EXPECT_EQ(rig.Run({"ls", "--help"}), cli::kExitOk);
    EXPECT_EQ(rig.Run({"help", "nothing"}), cli::kExitUsage);
    // Run clears the texts each time, so this is the message of the last command alone.
    EXPECT_EQ(rig.err, "kelmo: no command 'nothing'\n");
}

}  // namespace
}  // namespace kelmo::test
