/*
 * Runs the link commands (dir, get, send, backup, restore, screen) and ls through a rig in a
 * folder of its own, against a virtual calculator whose memory is an image file there. The fixture
 * writes that image and the kelmo!.ini that names it; a test then replaces either one to set up
 * another memory, model or line fault, and the next run works with what is on disk. Tests compare
 * the exit code, the exact text on standard output and error, and the files that were or were not
 * written. Several steps in one test depend on files left by the steps before them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/load.h"
#include "archive/save.h"
#include "calc/backup_image.h"
#include "lists/var_list.h"
#include "formats/ti_file.h"
#include "tests/cli/cli_rig.h"

namespace kelmo::test {
namespace {

// The names are chosen to collide in two ways. x is in main and prgm with different types, so its
// files differ by extension (x.92e, x.92p), while notes is a text in both main and work, so both
// would be notes.92t. Each value starts with four zero bytes that the listed size leaves out: x
// has 7 bytes and is listed as 3.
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
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that.
        EXPECT_TRUE(Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(SmallCalculator()),
                                     Replace::Allowed));
        EXPECT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"),
                                     Bytes("LPT1_DEVICE=virtual\n"
                                           "VIRTUAL_TI92_MEMORY=calc.mem\n"),
                                     Replace::Allowed));
    }
    static std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
    TiFileContents Read(std::string_view name) {
        const auto bytes = Disk().ReadFile(rig.File(name));
        EXPECT_TRUE(bytes) << name;
        // A file that is absent or cannot be parsed gives empty contents, so the caller's check on
        // items fails instead of an empty optional being read.
        return bytes ? ReadTiFile(*bytes).value_or(TiFileContents{}) : TiFileContents{};
    }
    CommandRig rig;
};

TEST_F(LinkCommandsTest, DirListsEveryVariableWithItsFolder) {
    ASSERT_EQ(rig.Run({"dir"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.out, "main\tx\tEXPR\t3\nmain\tnotes\tTEXT\t2\nprgm\tx\tPGRM\t2\nwork\tnotes\tTEXT\t1\n");
    // The heading appears once standard output is a terminal, even with -q; the first run shows
    // that piped output holds the rows alone, ready for another program to split at the tabs.
    rig.out_is_terminal = true;
    rig.Run({"dir", "-q"});
    EXPECT_EQ(rig.out.substr(0, rig.out.find('\n')), "folder\tname\ttype\tsize");
}

TEST_F(LinkCommandsTest, DirShowsEmptyFoldersAndTypesWithoutAName) {
    calc::CalcMemory memory;
    // An empty folder gets a row of its own with a blank name, type DIR and size 0. A folder with
    // variables gets none, as games shows: only its variable is listed. The type 0x1A has no name
    // and is printed as its number.
    memory.folders = {{"main", {}}, {"games", {{"odd", 0x1A, {0, 0, 0, 0, 7}}}}, {"spare", {}}};
    ASSERT_TRUE(
        Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(memory), Replace::Allowed));
    ASSERT_EQ(rig.Run({"dir"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.out, "main\t\tDIR\t0\ngames\todd\t0x1A\t1\nspare\t\tDIR\t0\n");
}

TEST_F(LinkCommandsTest, GetWritesFilesThatTheReadersTakeBack) {
    // A variable may be named with a backslash or a slash, and in either case of letters: PRGM/X
    // finds x in prgm. Both variables are called x, and only the extension taken from the type
    // keeps the second file off the first.
    ASSERT_EQ(rig.Run({"get", "main\\x", "PRGM/X", "-o", "."}), cli::kExitOk) << rig.err;
    const TiFileContents x = Read("x.92e");
    ASSERT_EQ(x.items.size(), 1u);
    // The file carries the value whole, with the four leading bytes that the listed size does not
    // count.
    EXPECT_EQ(x.items[0].data, (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(Read("x.92p").items.at(0).type, var_type::kProgram);
}

TEST_F(LinkCommandsTest, GetAllIntoAGroupKeepsTheFolders) {
    ASSERT_EQ(rig.Run({"get", "--all", "--group", "all.92g"}), cli::kExitOk) << rig.err;
    ASSERT_EQ(rig.Run({"ls", "all.92g"}), cli::kExitOk);
    // The rows match those of dir on the same memory, in the same order, so the group has lost
    // neither a folder nor the place of a variable in it.
    EXPECT_EQ(rig.out, "main\tx\tEXPR\t3\nmain\tnotes\tTEXT\t2\nprgm\tx\tPGRM\t2\nwork\tnotes\tTEXT\t1\n");
}

// What `get` writes, the Load command reads; what the Save command writes, `ls` and `send` read.
TEST_F(LinkCommandsTest, FilesGoBothWaysBetweenTheCommandsAndTheFullScreenProgram) {
    ASSERT_EQ(rig.Run({"get", "--all", "--group", "all.92g"}), cli::kExitOk) << rig.err;
    TestProgram loaded(rig.dir.path().string());
    LoadChosenFile(loaded.program, load_choice::kLoad, "all.92g");
    const VarList& archive = loaded.program.archive;
    const int work = FindFolder(archive, MakeVarName("work"));
    // FindFolder answers 0 when there is no such folder, so this must hold before the index is
    // used.
    ASSERT_NE(work, 0);
    const VarEntry* notes = EntryAt(archive, work, FindVariable(archive, work, MakeVarName("notes")));
    ASSERT_NE(notes, nullptr);
    // Five bytes are the four leading zeros and the single 'w', which tells this notes from the
    // one in main with its six.
    EXPECT_EQ(notes->data.bytes().size(), 5u);

    const auto groups = ArchiveAsGroupFiles(archive);
    ASSERT_EQ(groups.files.size(), 1u);
    EXPECT_EQ(groups.model, CalcModel::Ti92);
    ASSERT_TRUE(Disk().WriteFile(rig.File("saved.92g"), groups.files.front(), Replace::Allowed));
    ASSERT_EQ(rig.Run({"ls", "saved.92g"}), cli::kExitOk) << rig.err;
    // Out of the archive notes comes before x, while the calculator and the group fetched from it
    // have x first. The rows are otherwise the same.
    EXPECT_EQ(rig.out, "main\tnotes\tTEXT\t2\nmain\tx\tEXPR\t3\nprgm\tx\tPGRM\t2\nwork\tnotes\tTEXT\t1\n");
    EXPECT_EQ(rig.Run({"send", "--overwrite", "saved.92g"}), cli::kExitOk) << rig.err;
}

// A get looks at all its targets first: x is named before notes and has no conflict of its own,
// yet it is not written either, and the old notes.92t keeps its bytes.
TEST_F(LinkCommandsTest, ConflictsStopTheCommandBeforeAnythingMoves) {
    ASSERT_TRUE(Disk().WriteFile(rig.File("notes.92t"), Bytes("old"), Replace::Allowed));
    EXPECT_EQ(rig.Run({"get", "main\\x", "main\\notes"}), cli::kExitConflict);
    EXPECT_EQ(rig.err, "kelmo: exists (--overwrite replaces it): notes.92t\n");
    EXPECT_FALSE(Disk().Exists(rig.File("x.92e")));
    EXPECT_EQ(*Disk().ReadFile(rig.File("notes.92t")), Bytes("old"));

    // Here the conflict is between two variables of the same fetch. It is the one reported,
    // although notes.92t is on disk as well, and --overwrite is not offered for it: replacing
    // would leave just one of the two.
    EXPECT_EQ(rig.Run({"get", "--all"}), cli::kExitConflict);
    EXPECT_EQ(rig.err, "kelmo: main\\notes and work\\notes would both be notes.92t; fetch them "
                       "into a group with --group\n");

    ASSERT_EQ(rig.Run({"get", "--overwrite", "main\\notes"}), cli::kExitOk);
    // Six bytes, the four leading zeros and "hi", show that the three bytes of "old" are gone.
    EXPECT_EQ(Read("notes.92t").items.at(0).data.size(), 6u);
}

// --overwrite replaces a file only where the user may write it, and keeps its permissions.
TEST_F(LinkCommandsTest, OverwriteKeepsTheModeAndSparesAFileTheUserMayNotWrite) {
    ASSERT_TRUE(Disk().WriteFile(rig.File("x.92e"), Bytes("old"), Replace::Never));
    ASSERT_EQ(chmod(rig.File("x.92e").c_str(), 0600), 0);
    ASSERT_EQ(rig.Run({"get", "--overwrite", "main\\x"}), cli::kExitOk) << rig.err;
    struct stat st {};
    ASSERT_EQ(stat(rig.File("x.92e").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions with the set-id
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Read("x.92e").items.at(0).data.size(), 7u);

    ASSERT_TRUE(Disk().WriteFile(rig.File("notes.92t"), Bytes("old"), Replace::Never));
    ASSERT_EQ(chmod(rig.File("notes.92t").c_str(), 0444), 0);
    // With the folder open to everyone, the file's own read-only mode is the one thing that can
    // refuse the write. A replacement made by renaming a new file over the old one would need only
    // the folder's permission, and this test would catch it.
    ASSERT_EQ(chmod(rig.dir.path().c_str(), 0777), 0);
    const OrdinaryUser user;
    // Permission bits do not stop root, so the refusal can be tested only while the process acts
    // as an ordinary user.
    if (!user.Active()) GTEST_SKIP() << "permissions cannot be made to apply here";
    EXPECT_EQ(rig.Run({"get", "--overwrite", "main\\notes"}), cli::kExitFileError);
    EXPECT_EQ(rig.err, "kelmo: notes.92t: Permission denied\n");
    EXPECT_EQ(*Disk().ReadFile(rig.File("notes.92t")), Bytes("old"));
}

TEST_F(LinkCommandsTest, SendNamesWhatTheCalculatorHasUnlessToldWhatToDo) {
    const std::vector<uint8_t> five{0, 0, 0, 0, 5}, six{0, 0, 0, 0, 6};
    // The folder entry has no data; it says where the entries after it belong. Of the two
    // variables only x is on the calculator, so the message must name main\x and leave out fresh.
    const std::vector<TiGroupEntry> entries{{MakeVarName("main"), var_type::kFolder, {}},
                                            {MakeVarName("x"), var_type::kExpr, five},
                                            {MakeVarName("fresh"), var_type::kExpr, six}};
    ASSERT_TRUE(Disk().WriteFile(rig.File("two.92g"), *WriteGroupFile(entries), Replace::Allowed));
    EXPECT_EQ(rig.Run({"send", "two.92g"}), cli::kExitConflict);
    EXPECT_EQ(rig.err, "kelmo: on the calculator already (--overwrite replaces, --skip leaves "
                       "them): main\\x\n");
    EXPECT_EQ(rig.Run({"send", "--skip", "two.92g"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.Run({"send", "--overwrite", "two.92g"}), cli::kExitOk) << rig.err;
}

// Each output file is written twice without --overwrite, and the second time must be a conflict.
// The restore in between uses the file just made, so a backup is shown to be good for its own
// purpose.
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
    // The picture is a sound file of the wrong kind, and is refused as a file error before it
    // could count as a backup.
    EXPECT_EQ(rig.Run({"restore", "s.bmp"}), cli::kExitFileError);
    EXPECT_EQ(rig.err, "kelmo: s.bmp: not a TI-92 file\n");
}

// The family's backups: nothing is written of an empty calculator, and nothing goes out of a
// damaged group or to a calculator whose model the group does not fit.
TEST_F(LinkCommandsTest, AFamilyBackupOfNothingOrThatCannotGoBackIsRefused) {
    const std::vector<uint8_t> data{0, 0, 0, 0, 1, 2, 0x20};
    const std::vector<TiGroupEntry> entries{{MakeVarName("main"), var_type::kFolder, {}},
                                            {MakeVarName("x"), var_type::kExpr, data}};
    std::vector<uint8_t> damaged = *WriteGroupFile(entries, CalcModel::Ti89, GroupKind::Backup);
    // One flipped bit near the end of the group is enough for x to be reported as damaged. The
    // intact b.89g is built from the same entries, so its own case can fail on the model alone.
    damaged[damaged.size() - 3] ^= 1;
    ASSERT_TRUE(Disk().WriteFile(rig.File("d.89g"), damaged, Replace::Allowed));
    ASSERT_TRUE(Disk().WriteFile(rig.File("b.89g"), *WriteGroupFile(entries, CalcModel::Ti89, GroupKind::Backup),
                                 Replace::Allowed));
    ASSERT_TRUE(Disk().WriteFile(rig.File("empty.mem"), calc::EncodeImage({}), Replace::Allowed));
    struct Case {
        std::string model;
        std::string memory;
        std::vector<std::string_view> words;
        int exit_code;
        std::string err;
    };
    // Each case has a single reason to fail: a memory without variables, a damaged group for the
    // right model, and an intact group for the wrong one. The three exit codes differ, so one
    // refusal cannot pass for another.
    const Case cases[] = {
        {"TI89", "empty.mem", {"backup", "e.89g"}, cli::kExitNotFound,
         "kelmo: the calculator holds no variables: nothing written\n"},
        {"TI89", "calc.mem", {"restore", "d.89g"}, cli::kExitFileError,
         "kelmo: d.89g: x is damaged; nothing sent\n"},
        {"TI92PLUS", "calc.mem", {"restore", "b.89g"}, cli::kExitUsage,
         "kelmo: b.89g: a TI-89 file: it does not fit the TI-92 Plus\n"},
    };
    for (const Case& c : cases) {
        // The model and the memory come from kelmo!.ini, which is therefore written anew before
        // each run.
        ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"),
                                     Bytes("LPT1_DEVICE=virtual\nVIRTUAL_TI92_MEMORY=" + c.memory +
                                           "\nVIRTUAL_CALC_MODEL=" + c.model + "\n"),
                                     Replace::Allowed));
        EXPECT_EQ(rig.Run(c.words), c.exit_code) << c.err;
        EXPECT_EQ(rig.err, c.err);
    }
    EXPECT_FALSE(Disk().Exists(rig.File("e.89g")));
}

// A byte of the display damaged on the line: the screen is asked for again and saved whole.
TEST_F(LinkCommandsTest, ADamagedScreenIsAskedForAgain) {
    // Taken before the fault is set, this picture is what the second one must equal byte for byte.
    // The exit code alone would not show a damaged picture that was saved without a word.
    ASSERT_EQ(rig.Run({"screen", "clean.bmp"}), cli::kExitOk) << rig.err;
    ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"),
                                 Bytes("LPT1_DEVICE=virtual\n"
                                       "VIRTUAL_TI92_MEMORY=calc.mem\n"
                                       "VIRTUAL_TI92_FAULT=corrupt 1 500\n"),
                                 Replace::Allowed));
    ASSERT_EQ(rig.Run({"screen", "s.bmp"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(*Disk().ReadFile(rig.File("s.bmp")), *Disk().ReadFile(rig.File("clean.bmp")));
}

// A whole backup file whose image the calculator cannot take: the calculator refuses it and
// the command says so, instead of a success with the memory unchanged.
TEST_F(LinkCommandsTest, ARestoreTheCalculatorRefusesFails) {
    // The file is well formed around an image that means nothing to the calculator, so it passes
    // the checks made on files. That is why a link error is expected here and not a file error.
    ASSERT_TRUE(Disk().WriteFile(rig.File("foreign.92b"),
                                 WriteBackupFile("1.12", std::vector<uint8_t>(3000, 0x41)),
                                 Replace::Allowed));
    EXPECT_EQ(rig.Run({"restore", "foreign.92b"}), cli::kExitLinkError);
    EXPECT_EQ(rig.err, "kelmo: backup refused by the calculator: its memory is unchanged\n");
}

// A single-variable file names the folder its variable came from, and goes back there unless
// --folder says where.
TEST_F(LinkCommandsTest, ASingleVariableFileKeepsItsFolder) {
    ASSERT_EQ(rig.Run({"get", "work\\notes"}), cli::kExitOk) << rig.err;
    ASSERT_EQ(rig.Run({"ls", "notes.92t"}), cli::kExitOk) << rig.err;
    EXPECT_EQ(rig.out, "work\tnotes\tTEXT\t1\n");
    // MAIN is taken as main, which has a notes too, so the conflict moves there with --folder. The
    // folder fresh has none, so the send goes through. The last two names are refused: ninechars
    // has nine characters, and a/b contains a separator.
    const struct {
        std::vector<std::string_view> words;
        int code;
        std::string err;
    } cases[] = {
        {{"send", "notes.92t"}, cli::kExitConflict,
         "kelmo: on the calculator already (--overwrite replaces, --skip leaves them): work\\notes\n"},
        {{"send", "--folder", "MAIN", "notes.92t"}, cli::kExitConflict,
         "kelmo: on the calculator already (--overwrite replaces, --skip leaves them): main\\notes\n"},
        {{"send", "--folder", "fresh", "notes.92t"}, cli::kExitOk, ""},
        {{"send", "--folder", "ninechars", "notes.92t"}, cli::kExitUsage, ""},
        {{"send", "--folder", "a/b", "notes.92t"}, cli::kExitUsage, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rig.Run(c.words), c.code) << c.words[2];
        if (c.code == cli::kExitUsage) {
            // rfind with position 0 can match only at the very start, so this checks the prefix.
            // The err of the two usage cases is empty in the table and is not compared.
            EXPECT_EQ(rig.err.rfind("kelmo: --folder takes a folder name of up to 8 characters", 0), 0u) << rig.err;
        } else {
            EXPECT_EQ(rig.err, c.err) << c.words[2];
        }
    }
}

// An empty err in the table means that the exact text is not checked, as for the output folder
// that does not exist. The check on the "kelmo: " prefix still applies to every case.
TEST_F(LinkCommandsTest, ExitCodes) {
    const struct {
        std::vector<std::string_view> words;
        int code;
        std::string_view err;
    } cases[] = {
        {{"get", "main\\nothing"}, cli::kExitNotFound,
         "kelmo: not on the calculator: main\\nothing\n"},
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

// With no calculator behind the port, an argument checked only after the cable was opened
// would end in a link error: each of these ends before.
TEST_F(LinkCommandsTest, ArgumentsAreCheckedBeforeTheCableIsOpened) {
    const struct {
        std::vector<std::string_view> words;
        int code;
        std::string_view err;
    } cases[] = {
        {{"get", "main\\x", "much\\toolongname"}, cli::kExitUsage,
         "kelmo: 'much\\toolongname' is not FOLDER\\NAME of up to 8 characters each\n"},
        {{"get", "-o", "nowhere", "main\\x"}, cli::kExitFileError,
         "kelmo: nowhere: not a folder\n"},
        {{"get", "--all", "--group", "calc.mem"}, cli::kExitConflict,
         "kelmo: exists (--overwrite replaces it): calc.mem\n"},
        {{"restore", "calc.mem"}, cli::kExitFileError, "kelmo: calc.mem: not a TI-92 file\n"},
        {{"restore", "big.92b"}, cli::kExitFileError,
         "kelmo: big.92b: holds more than 255 blocks\n"},
        {{"backup", "nowhere/b.92b"}, cli::kExitFileError,
         "kelmo: nowhere/b.92b: its folder does not exist\n"},
        {{"screen", "nowhere/s.png"}, cli::kExitFileError,
         "kelmo: nowhere/s.png: its folder does not exist\n"},
        {{"get", "--group", "nowhere/g.92g", "x"}, cli::kExitFileError,
         "kelmo: nowhere/g.92g: its folder does not exist\n"},
        {{"restore", "none.92b"}, cli::kExitFileError,
         "kelmo: none.92b: holds no backup bytes\n"},
    };
    // The limit is 255 blocks of 1024 bytes. One byte more needs a 256th block, so this is the
    // smallest image that must be refused.
    ASSERT_TRUE(Disk().WriteFile(rig.File("big.92b"),
                                 WriteBackupFile("1.12", std::vector<uint8_t>(255 * 1024 + 1, 7)),
                                 Replace::Allowed));
    ASSERT_TRUE(
        Disk().WriteFile(rig.File("none.92b"), WriteBackupFile("1.12", {}), Replace::Allowed));
    for (const auto& c : cases) {
        std::vector<std::string_view> words = c.words;
        // The empty device leaves every case without a cable. An argument check that came too late
        // would show as kExitLinkError in place of the code in the table.
        words.insert(words.end(), {"--device", ""});
        EXPECT_EQ(rig.Run(words), c.code) << c.words.front() << " " << c.words.back();
        EXPECT_EQ(rig.err, c.err);
    }
}

TEST_F(LinkCommandsTest, ThePauseBetweenVariablesComesOnlyBetweenThem) {
    ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"),
                                 Bytes("LPT1_DEVICE=virtual\n"
                                       "VIRTUAL_TI92_MEMORY=calc.mem\n"
                                       "GET_INTERLEAVE_DELAY=100\n"),
                                 Replace::Allowed));
    // A pause of 100 ticks that starts within a tick may last only 99 whole ones, so the bound is
    // 0.99 seconds: 1,000,000,000 * 99 / 100 = 990,000,000 ns.
    constexpr Nanos kSecond = 1'000'000'000, kPause = kSecond * 99 / 100;  // 100 ticks from one
    Nanos start = rig.clock.Now();
    ASSERT_EQ(rig.Run({"get", "main\\x"}), cli::kExitOk) << rig.err;
    // One variable has nothing to be kept apart from, so a pause before or after it would break
    // this bound.
    EXPECT_LT(rig.clock.Now() - start, kPause);
    start = rig.clock.Now();
    ASSERT_EQ(rig.Run({"get", "--group", "two.92g", "main\\x", "prgm\\x"}), cli::kExitOk)
        << rig.err;
    // Two variables have one gap: at least 0.99 seconds and less than 1.98. A second pause, after
    // the last variable, would go over the upper bound.
    EXPECT_GE(rig.clock.Now() - start, kPause);
    EXPECT_LT(rig.clock.Now() - start, 2 * kPause);
}

TEST_F(LinkCommandsTest, EveryFileOfALargeGroupIsCheckedBeforeAnythingIsFetched) {
    calc::CalcMemory memory;
    memory.folders = {{"main", {}}};
    // Each folder takes 90 variables, and the next one is added right after the 90th, so folders[i
    // / 90] exists when i reaches it. 300 variables fill main, f89 and f179 and put 30 in f269:
    // with the 4 folders that makes 304 entries.
    for (int i = 0; i < 300; ++i) {
        memory.folders[i / 90].variables.push_back(
            {"v" + std::to_string(i), var_type::kExpr, {0, 0, 0, 0, 1}});
        if (i % 90 == 89) memory.folders.push_back({"f" + std::to_string(i), {}});
    }
    ASSERT_TRUE(
        Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(memory), Replace::Allowed));
    ASSERT_EQ(Disk().MakeDirectory(rig.File("out.d")).error, 0);
    // Only the second of the two files is in the way. The first must not appear either, which
    // shows that both names are checked before the fetch.
    ASSERT_TRUE(Disk().WriteFile(rig.File("out.d/all-2"), Bytes("mine"), Replace::Allowed));
    EXPECT_EQ(rig.Run({"get", "--all", "-o", "out.d", "--group", "all"}), cli::kExitConflict);
    EXPECT_EQ(rig.err, "kelmo: 304 entries are more than one group file holds (255); writing "
                       "out.d/all, out.d/all-2\n"
                       "kelmo: exists (--overwrite replaces it): out.d/all-2\n");
    EXPECT_FALSE(Disk().Exists(rig.File("out.d/all")));
    ASSERT_EQ(rig.Run({"get", "-q", "--all", "-o", "out.d", "--group", "all", "--overwrite"}),
              cli::kExitOk);
    EXPECT_EQ(rig.err, "");
    // One more than the 304 entries. A cut after 255 falls among the variables of f179, entries
    // 184 to 273, so the second file has to name that folder again.
    EXPECT_EQ(Read("out.d/all").items.size() + Read("out.d/all-2").items.size(), 305u);
}

// A file named to set the terminal's title (or worse) reaches standard error as text.
TEST_F(LinkCommandsTest, FileNamesInMessagesCarryNoControlBytes) {
    const std::string hostile = "\x1B]0;owned\x07\\\xC3\xA9.92g";
    // The backslash in the name is escaped as well, as \x5C. Otherwise a name that really contains
    // the characters \x1B would look the same as one with the escape byte.
    const std::string shown = "\\x1B]0;owned\\x07\\x5C\xC3\xA9.92g";  // é stays UTF-8
    ASSERT_TRUE(Disk().WriteFile(rig.File(hostile), Bytes("junk"), Replace::Allowed));
    const struct {
        std::vector<std::string_view> words;
        std::string err;
    } cases[] = {
        {{"send", hostile}, "kelmo: " + shown + ": not a TI-92 file\n"},
        {{"ls", hostile}, "kelmo: " + shown + ": not a TI-92 file\n"},
        {{"restore", hostile}, "kelmo: " + shown + ": not a TI-92 file\n"},
        {{"backup", hostile}, "kelmo: exists (--overwrite replaces it): " + shown + "\n"},
        {{"get", "-o", hostile, "x"}, "kelmo: " + shown + ": not a folder\n"},
        {{"send", "-\x1B[2J"},
         "kelmo: 'send' has no option '-\\x1B'\nUsage: kelmo send [--overwrite | --skip] [--folder FOLDER] [--archive] FILE...\n"},
    };
    for (const auto& c : cases) {
        // The exit code is left out here; only the text matters.
        rig.Run(c.words);
        EXPECT_EQ(rig.err, c.err) << c.words.front();
    }
    // A name that reaches a message from kelmo!.ini.
    ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"),
                                 Bytes("LPT1_DEVICE=virtual\n"
                                       "VIRTUAL_TI92_MEMORY=\x1B[2J\n"),
                                 Replace::Allowed));
    rig.err_is_terminal = true;
    ASSERT_EQ(rig.Run({"dir"}), cli::kExitOk) << rig.err;
    // The two checks belong together: no raw escape byte is in the output, and the name is still
    // there in its escaped form, so it was not simply dropped.
    EXPECT_EQ(rig.err.find('\x1B'), std::string::npos) << rig.err;
    EXPECT_NE(rig.err.find("\\x1B[2J"), std::string::npos) << rig.err;
}

// A damaged CONT after main\about would end the listing there: every command built on it stops
// with the link error, and nothing is written or sent.
TEST_F(LinkCommandsTest, ADamagedListingStopsEveryCommandBuiltOnIt) {
    calc::CalcMemory memory;
    memory.folders = {{"main", {{"about", var_type::kText, {0, 0, 0, 0, 'h', 'i'}}}},
                      {"games", {{"p1", var_type::kProgram, std::vector<uint8_t>(105, 7)}}}};
    ASSERT_TRUE(
        Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(memory), Replace::Allowed));
    ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"),
                                 Bytes("LPT1_DEVICE=virtual\n"
                                       "VIRTUAL_TI92_MEMORY=calc.mem\n"
                                       "VIRTUAL_TI92_FAULT=corrupt 3 114\n"),
                                 Replace::Allowed));
    const std::vector<uint8_t> new_p1(45, 1);
    const std::vector<TiGroupEntry> p1{{MakeVarName("games"), var_type::kFolder, {}},
                                       {MakeVarName("p1"), var_type::kProgram, new_p1}};
    ASSERT_TRUE(Disk().WriteFile(rig.File("p1-new.92g"), *WriteGroupFile(p1), Replace::Allowed));
    // games\p1 lies behind the damaged place. A listing cut short there would make get say that it
    // is not on the calculator, and would let send replace it without naming a conflict.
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
    // Besides the exit code and the message, no x.92e may be left behind that could be taken for a
    // complete variable.
    rig.interrupt = 1;
    EXPECT_EQ(rig.Run({"get", "main\\x"}), cli::kExitInterrupted);
    EXPECT_EQ(rig.err, "kelmo: interrupted\n");
    EXPECT_FALSE(Disk().Exists(rig.File("x.92e")));
}

TEST_F(LinkCommandsTest, ProgressOnlyOnATerminal) {
    ASSERT_EQ(rig.Run({"get", "main\\x"}), cli::kExitOk);
    EXPECT_EQ(rig.progress, "");
    rig.err_is_terminal = true;
    // The first run left x.92e in the folder, so this one needs --overwrite to get as far as the
    // transfer.
    ASSERT_EQ(rig.Run({"get", "--overwrite", "main\\x"}), cli::kExitOk);
    EXPECT_NE(rig.progress.find("main\\x"), std::string::npos) << rig.progress;
    EXPECT_NE(rig.progress.find("100%"), std::string::npos) << rig.progress;
    // Progress is kept apart from the messages: on a terminal too, err holds just the name of the
    // file written.
    EXPECT_EQ(rig.err, "x.92e\n");
}

}  // namespace
}  // namespace kelmo::test
