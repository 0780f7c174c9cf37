/*
 * Runs the saving and sending of a calculator backup against a virtual calculator and the files of
 * the current folder. A test sets up memory and files, queues the user's keys beforehand, since
 * the command itself blocks on input, and then calls the command. The outcome is read back from
 * the files, the calculator's memory, the packets that passed and the text on the screen. Small
 * and Changed are two distinct memories, so a comparison tells whether a transfer took effect.
 */
#include "archive/backup_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_context.h"
#include "archive/load.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "machine/timer.h"
#include "formats/bytes.h"
#include "formats/ti_file.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "shell/program.h"
#include "tests/link/reply_peer.h"
#include "tests/archive/backup_scenario.h"
#include "tests/rig/calc_rig.h"
#include "ui/buttons.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using Data = std::vector<uint8_t>;

// Two small memories, so that a backup passes quickly.
calc::CalcMemory Small() {
    calc::CalcMemory m;
    // Folder 0 is there from the start, so only its variables are set; the ROM version stays at
    // the default, which the tests below expect to be 1.12.
    m.folders[0].variables = {{"x1", var_type::kExpr, calc::TaggedData({1, 2, 3}, 0x20)}};
    m.folders.push_back({"work", {{"note", var_type::kText, calc::TextData("a\nb")}}});
    return m;
}

// Differs from Small in ROM version, variables and folders, so that a backup that was or was not
// taken over shows up in a plain comparison.
calc::CalcMemory Changed() {
    calc::CalcMemory m;
    m.rom_version = "2.01";
    m.folders[0].variables = {{"other", var_type::kString, calc::StringData("changed")}};
    return m;
}

// The calculator on LPT1 unless told otherwise.
class FileScenario : public test::BackupScenario {
  public:
    explicit FileScenario(calc::CalcMemory memory = Small(), uint8_t port = test::kLpt1)
        : BackupScenario(std::move(memory), port) {}
};

Data BackupFileOf(const calc::CalcMemory& m) {
    return WriteBackupFile(m.rom_version, calc::EncodeImage(m));
}

TEST(SaveBackupFileTest, TheBrowsersNameGivesTheFileWhichHoldsTheCalculatorsImage) {
    FileScenario s;
    // Cleared first, because a save that wrongly set the mark would go unnoticed if it were
    // already true.
    s.p.flags.archive_saved = false;
    const std::string screen = test::ScreenText(s.p.host.text);
    // The name comes in capitals and without extension; the file appears in small letters with
    // .92b added.
    SaveBackupFile(s.p, "BACK");
    const auto file = s.File("back.92b");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, BackupFileOf(Small()));
    const auto read = ReadBackupFile(*file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rom_version, "1.12");
    EXPECT_EQ(read->data, calc::EncodeImage(Small()));
    EXPECT_FALSE(s.p.flags.archive_saved) << "the saved mark is the archive's";
    EXPECT_EQ(test::ScreenText(s.p.host.text), screen) << "no summary, the panels as they were";
}

TEST(SaveBackupFileTest, WithoutABrowsersNameTheNameIsAskedFor) {
    struct Case {
        const char* what;
        std::string typed;
        std::string file;  // "" for none
    };
    const Case cases[] = {
        {"a name", "BACK", "back.92b"},
        {"trailing blanks", "mine  ", "mine.92b"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        FileScenario s;
        s.Script().Wait(20).Keys(c.typed).Key(test::kEnter);
        SaveBackupFile(s.p, "");
        // For the empty name this looks up a file with no name, which must not be found; the empty
        // packet list then shows that the calculator was not asked for anything.
        EXPECT_EQ(s.File(c.file).has_value(), !c.file.empty()) << c.what;
        EXPECT_EQ(s.packets.empty(), c.file.empty()) << c.what;
    }
}

TEST(SaveBackupFileTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const Data old{1, 2, 3};
    struct Case {
        const char* what;
        bool confirm;
        std::string keys;  // the answer to the question, then what a rename types
        bool replaced;
        std::string renamed_to;
    };
    const Case cases[] = {
        {"Overwrite", true, "O", true, ""},
        {"Skip", true, "S", false, ""},
        {"Rename", true, "Rnew\r", false, "new.92b"},
        {"no question asked", false, "", true, ""},
    };
    for (const Case& c : cases) {
        FileScenario s;
        s.p.config.file_overwrite_confirm = c.confirm;
        s.Put("back.92b", old);
        // A carriage return in the list stands for Enter; the other keys are typed one at a time,
        // with a pause before each, so the Rename case gives R, n, e, w, Enter.
        for (const char key : c.keys) {
            if (key == '\r') {
                s.Script().Key(test::kEnter);
            } else {
                s.Script().Wait(20).Keys(std::string(1, key));
            }
        }
        SaveBackupFile(s.p, "back.92b");
        EXPECT_EQ(*s.File("back.92b") == old, !c.replaced) << c.what;
        if (!c.renamed_to.empty()) {
            EXPECT_TRUE(s.File(c.renamed_to).has_value()) << c.what;
        }
        // Only Skip leaves nothing to fetch. The question comes before the link is used, so no
        // packet may have passed, while Rename, though it replaces nothing, still fetches the
        // backup.
        EXPECT_EQ(s.packets.empty(), !c.replaced && c.renamed_to.empty()) << c.what;
    }
}

// A file made under the backup's name while the memory came in is asked about, never replaced
// unasked: Skip keeps it and says the backup was not saved, Rename writes the backup elsewhere.
TEST(SaveBackupFileTest, AFileMadeDuringTheFetchIsAskedAbout) {
    const Data theirs{9, 9};
    struct Case {
        const char* what;
        std::string keys;
        std::string written;  // where the backup went; "" for nowhere
    };
    const Case cases[] = {
        {"Skip", "S", ""},
        {"Rename", "Rnew\r", "new.92b"},
        {"Overwrite", "O", "back.92b"},
    };
    for (const Case& c : cases) {
        FileScenario s;
        // A second view of the same folder plays the other program, so its file does not go
        // through the disk object that carries the probe.
        const Disk other(s.p.host.disk.CurrentDirectory());
        // The probe is called while the backup is being written, after the first look at the name
        // found it free. It makes the file if it is not there yet and returns 0, which lets the
        // write go on.
        s.p.host.disk.SetWriteProbe([&](size_t) {
            if (!other.Exists("back.92b")) {
                EXPECT_TRUE(other.WriteFile("back.92b", theirs, Replace::Never));
            }
            return 0;
        });
        for (const char key : c.keys) {
            if (key == '\r') {
                s.Script().Key(test::kEnter);
            } else {
                s.Script().Wait(20).Keys(std::string(1, key));
            }
        }
        // Only Skip ends in a message, which MessageOf returns for comparison; the other answers
        // are judged by the file written.
        if (c.written.empty()) {
            EXPECT_EQ(s.MessageOf(SaveBackupFile, "back"), "The backup was not saved") << c.what;
        } else {
            SaveBackupFile(s.p, "back");
            EXPECT_EQ(s.File(c.written), BackupFileOf(Small())) << c.what;
        }
        if (c.written != "back.92b") {
            EXPECT_EQ(s.File("back.92b"), theirs) << c.what;
        }
    }
}

TEST(SaveBackupFileTest, TheQuestionNamesTheFile) {
    FileScenario s;
    s.Put("back.92b", {1});
    // No key is queued, so the command stops at the question with the box still on the screen to
    // be compared.
    EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { SaveBackupFile(s.p, "back"); }));
    test::ExpectScreen(s.p.host.text, "archive_backup_exists");
}

TEST(SaveBackupFileTest, ALinkErrorOrAFailedWriteLeavesTheOldFileAndSaysWhy) {
    const Data old{1, 2, 3};
    struct Case {
        const char* what;
        bool cut;
        bool disk_full;
        std::string message;
    };
    const Case cases[] = {
        {"cut half way", true, false, "Error : time out"},
        {"a full disk", false, true, "\"back.92b\" cannot be written: No space left on device"},
    };
    for (const Case& c : cases) {
        FileScenario s;
        // With the question switched off, the old file survives only if the failure is noticed
        // before it is replaced.
        s.p.config.file_overwrite_confirm = false;
        s.Put("back.92b", old);
        if (c.cut) s.calc_rig.Calculator().faults().cut_after_bytes = 12;
        // An error number returned by the probe makes the write fail with it; ENOSPC gives the
        // words No space left on device.
        if (c.disk_full) s.p.host.disk.SetWriteProbe([](size_t) { return ENOSPC; });
        EXPECT_EQ(s.MessageOf(SaveBackupFile, "back"), c.message) << c.what;
        EXPECT_EQ(s.File("back.92b"), old) << c.what;
        EXPECT_EQ(s.p.host.disk.List(".", "*", FolderEntries::Omitted)->size(), 1u)
            << c.what << ": no temporary";
    }
}

// A calculator that answers the request with a header of size 0 at once.
TEST(SaveBackupFileTest, AnEmptyBackupReplacesNothing) {
    using test::operator+;
    FileScenario s;
    s.p.config.file_overwrite_confirm = false;
    s.Put("back.92b", {1, 2, 3});
    s.calc_rig.ConnectPeers([]() -> std::unique_ptr<LinkPeer> {
        // The first four data bytes of the variable packet are the size, all 0 here, so the backup
        // has no contents.
        return std::make_unique<test::ReplyPeer>(std::deque<test::ReplyPeer::Reply>{
            {23, test::CalcHeader(link_command::kAck) +
                     test::CalcDataPacket(link_command::kVar, {0, 0, 0, 0, 0x1D})}});
    });
    EXPECT_EQ(s.MessageOf(SaveBackupFile, "back"),
              "The calculator sent an empty backup: nothing saved");
    EXPECT_EQ(s.File("back.92b"), (Data{1, 2, 3}));
}

TEST(SendBackupFileTest, TheCalculatorGetsBackWhatTheFileHoldsAndTheArchiveStaysAlone) {
    FileScenario s(Changed());
    s.Put("back.92b", BackupFileOf(Small()));
    s.p.archive.title = "mine";
    s.p.flags.archive_saved = false;
    s.Script().Keys("y");
    EXPECT_TRUE(SendBackupFile(s.p, "back.92b"));
    ResetLines(s.p, s.p.cable);
    // An answered ready check shows that the calculator is listening again after the transfer, and
    // not stuck in it.
    ASSERT_TRUE(ReadyCheck(s.p));
    EXPECT_EQ(s.calc_rig.Calculator().memory(), Small());
    EXPECT_EQ(s.packets.front(), "RDY") << "the calculator search first";
    EXPECT_EQ(s.p.archive.title, "mine");
    EXPECT_FALSE(s.p.flags.archive_saved);
    EXPECT_EQ(s.Status(), "");
}

// Loaded from the browser, a backup sent whole is followed by the calculator's new directory.
TEST(SendBackupFileTest, TheLoadOfABackupShowsTheCalculatorsNewDirectory) {
    FileScenario s(Changed());
    s.Put("back.92b", BackupFileOf(Small()));
    s.Script().Keys("y");
    LoadChosenFile(s.p, load_choice::kLoad, "back.92b");
    EXPECT_EQ(s.calc_rig.Calculator().memory(), Small());
    EXPECT_TRUE(s.p.calc_dir_valid);
    ASSERT_EQ(FolderCount(s.p.calc), 2);
    EXPECT_EQ(EntryAt(s.p.calc, 0, 2)->name, MakeVarName("work"));
    EXPECT_EQ(test::RowText(s.p.host.text, 2, 57, 4), "WORK") << "the panel shows it";
    InitCalcList(s.p);
}

// The question names the file, its ROM version and size, and what a Yes does; only Yes sends
// anything, and Esc is No.
TEST(SendBackupFileTest, ABackupGoesOutOnlyAfterTheUserSaysYes) {
    struct Case {
        const char* what;
        std::function<void(test::TestProgram&)> answer;
        bool sent;
    };
    // Enter is not a Yes: the n after it answers the question if it is still open, and nothing may
    // have been sent.
    const Case cases[] = {
        {"Y", [](test::TestProgram& t) { t.Keys("y"); }, true},
        {"a click on Yes", [](test::TestProgram& t) { t.Click(kYesButton.x + 2, kYesButton.y); }, true},
        {"N", [](test::TestProgram& t) { t.Keys("n"); }, false},
        {"Esc", [](test::TestProgram& t) { t.Key(test::kEsc); }, false},
        {"a click on No", [](test::TestProgram& t) { t.Click(kNoButton.x + 2, kNoButton.y); }, false},
        {"Enter", [](test::TestProgram& t) { t.Key(test::kEnter).Wait(100).Keys("n"); }, false},
    };
    for (const Case& c : cases) {
        FileScenario s(Changed());
        s.Put("back.92b", BackupFileOf(Small()));
        c.answer(s.Script().Wait(10));
        EXPECT_EQ(SendBackupFile(s.p, "back.92b"), c.sent) << c.what;
        EXPECT_EQ(s.calc_rig.Calculator().memory(), c.sent ? Small() : Changed()) << c.what;
        EXPECT_EQ(s.packets.empty(), !c.sent) << c.what << ": nothing goes out on No";
        EXPECT_EQ(s.p.screen.level, 0) << c.what;
    }
    FileScenario s(Changed());
    s.Put("back.92b", BackupFileOf(Small()));
    EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { SendBackupFile(s.p, "back.92b"); }));
    test::ExpectScreen(s.p.host.text, "archive_send_backup_question");
}

// A name longer than the box's room is cut with the mark, so that the question always opens.
TEST(SendBackupFileTest, ALongNameIsCutInTheQuestion) {
    FileScenario s(Changed());
    const std::string name = "a-very-long-name-for-a-backup-file.92b";
    s.Put(name, BackupFileOf(Small()));
    EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { SendBackupFile(s.p, name); }));
    const std::string row = test::RowText(s.p.host.text, 11);
    // Of the 38 characters of the name, 23 are kept and the mark takes the place of the rest;
    // matching from border to border also fixes the width of the box.
    EXPECT_NE(row.find("\u2502  Send \"a-very-long-name-for-a-\u00BB\" (ROM 1.12, 78 bytes) ?  \u2502"),
              std::string::npos)
        << row;
}

TEST(SendBackupFileTest, AFileThatHoldsNoWholeBackupIsRefusedAndNothingIsSent) {
    const Data whole = BackupFileOf(Small());
    // Rewrites the size field, four bytes from offset 76 with the lowest first: 84 becomes 84, 0,
    // 0, 0. The data starts at offset 84, so a size of 84 leaves no data and 83 ends inside the
    // header.
    const auto with_size = [&](uint32_t size) {
        Data d = whole;
        for (int i = 0; i < 4; ++i) d[76 + i] = static_cast<uint8_t>(size >> (8 * i));
        return d;
    };
    Data bad_sum = whole;
    // Flips one bit past the header and leaves the size alone, so that the checksum is the only
    // thing to give the damage away.
    bad_sum[100] ^= 1;
    struct Case {
        const char* what;
        Data file;
        std::string message;
    };
    // The first file is cut at 60, before the size field at 76 is reached; the last has a sound
    // layout but one byte more than the limit allows.
    const Case cases[] = {
        {"cut inside the header", Data(whole.begin(), whole.begin() + 60),
         "\"b.92b\" is cut short or its size field is wrong: nothing sent"},
        {"cut inside the data", Data(whole.begin(), whole.end() - 10),
         "\"b.92b\" is cut short or its size field is wrong: nothing sent"},
        {"a size beyond the file", with_size(static_cast<uint32_t>(whole.size() + 1)),
         "\"b.92b\" is cut short or its size field is wrong: nothing sent"},
        {"a size before the data", with_size(83),
         "\"b.92b\" is cut short or its size field is wrong: nothing sent"},
        {"no data", with_size(84), "\"b.92b\" holds no backup bytes: nothing sent"},
        {"a damaged byte", bad_sum, "checksum error in \"b.92b\": nothing sent"},
        {"more than 255 blocks", WriteBackupFile("1.12", Data(kMaxBackupBytes + 1)),
         "\"b.92b\" holds more than 255 blocks: nothing sent"},
    };
    for (const Case& c : cases) {
        FileScenario s(Changed());
        s.Put("b.92b", c.file);
        EXPECT_EQ(s.MessageOf(SendBackupFile, "b.92b"), c.message) << c.what;
        EXPECT_TRUE(s.packets.empty()) << c.what;
    }
    FileScenario missing;
    EXPECT_EQ(missing.MessageOf(SendBackupFile, "none.92b"),
              "\"none.92b\" cannot be read (not found): nothing sent");
}

TEST(SendBackupFileTest, ACalculatorNotFoundOrCutHalfWayIsShownAndStaysUsable) {
    struct Case {
        const char* what;
        calc::Faults faults;
        std::string message;
    };
    const Case cases[] = {
        {"silent", {.silent = true}, "Error : TI92 not found / not ready"},
        {"cut half way", {.cut_after_bytes = 8}, "Error : time out"},
    };
    for (const Case& c : cases) {
        FileScenario s(Changed());
        s.Put("back.92b", BackupFileOf(Small()));
        s.calc_rig.Calculator().faults() = c.faults;
        s.Script().Keys("y");
        EXPECT_EQ(s.MessageOf(SendBackupFile, "back.92b"), c.message) << c.what;
        // The fault has to be lifted before the check, or the calculator would go on failing and
        // the test could not tell a lasting fault from a recovered link.
        s.calc_rig.Calculator().faults() = {};
        ResetLines(s.p, s.p.cable);
        EXPECT_TRUE(ReadyCheck(s.p)) << c.what;
        EXPECT_EQ(s.calc_rig.Calculator().memory(), Changed()) << c.what;
    }
}

// ESC typed while the blocks go over the serial cable: the key ends the exchange at once. The
// calculator holds the demo memory when it is the source, a small one when it is sent the demo.
TEST(BackupFilesTest, EscHalfWayEitherWayLeavesNoFileAndTheCalculatorUsable) {
    for (const bool save : {true, false}) {
        // The demo memory is what travels in both directions, because it needs enough packets for
        // Esc to arrive in the middle.
        const calc::CalcMemory held = save ? calc::DemoMemory() : Small();
        FileScenario s(held, test::kCom1);
        s.Put("demo.92b", BackupFileOf(calc::DemoMemory()));
        // Sending asks first, so the y has to be queued ahead of Esc; saving under a free name
        // asks nothing.
        if (!save) s.Script().Keys("y");
        s.Script().Wait(200).Key(test::kEsc);
        if (save) {
            EXPECT_EQ(s.MessageOf(SaveBackupFile, "back"), "Error : ESC pressed");
        } else {
            EXPECT_EQ(s.MessageOf(SendBackupFile, "demo.92b"), "Error : ESC pressed");
        }
        // More than four packets show that the transfer had begun, so Esc did not just end the
        // search for the calculator.
        EXPECT_GT(s.packets.size(), 4u) << "stopped half way, save " << save;
        EXPECT_FALSE(s.File("back.92b").has_value()) << "save " << save;
        Delay(s.p, 300);  // the user reads the message
        ResetLines(s.p, s.p.cable);
        EXPECT_TRUE(ReadyCheck(s.p)) << "save " << save;
        // Holds for both directions: a save only reads, and a send that was broken off must leave
        // the old contents in place.
        EXPECT_EQ(s.calc_rig.Calculator().memory(), held) << "save " << save;
    }
}

}  // namespace
}  // namespace kelmo
