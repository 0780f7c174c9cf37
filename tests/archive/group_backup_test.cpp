// Save's Backup and the Load of a backup on the models that keep no backup image: every
// variable into group files of the model marked as a backup, and back, on the virtual
// calculator playing the model.
#include "archive/backup_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_context.h"
#include "archive/calc_directory.h"
#include "archive/load.h"
#include "calc/demo_memory.h"
#include "formats/ti_file.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "shell/program.h"
#include "tests/archive/backup_scenario.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using Data = std::vector<uint8_t>;

// One variable as a file or a calculator holds it: where, what, and in which memory.
struct Held {
    std::string folder, name;
    uint8_t type = 0;
    Data data;
    uint8_t attribute = 0;
    // Compares folder, name, type, data and attribute together, so a variable that comes back with
    // the right bytes but without its archived or locked mark counts as a different one.
    friend bool operator==(const Held&, const Held&) = default;
};

// Walks the folders and their variables in the order the memory keeps them. Flash applications are
// a separate member of the memory and do not appear, so a test that cares about them compares them
// apart.
std::vector<Held> HeldBy(const calc::CalcMemory& m) {
    std::vector<Held> held;
    for (const calc::CalcFolder& f : m.folders) {
        for (const calc::CalcVariable& v : f.variables) {
            held.push_back({f.name, v.name, v.type, v.data, v.attribute});
        }
    }
    return held;
}

// Gives the file's variables in file order, with the names trimmed of their padding so that they
// compare with the calculator's. Bytes that cannot be read as a file give an empty list, which
// then fails against a memory that holds anything.
std::vector<Held> HeldBy(const Data& file) {
    std::vector<Held> held;
    const auto contents = ReadTiFile(file);
    if (!contents) return held;
    for (const FileVariable& v : VariablesOf(*contents)) {
        held.push_back({TrimRight(NameText(v.folder)), TrimRight(NameText(v.item->name)),
                        v.item->type, v.item->data, v.item->attribute});
    }
    return held;
}

// The demo memory after the backup: an archived and a locked variable deleted, one changed
// into RAM, one made since.
calc::CalcMemory ChangedSince(calc::CalcMemory m) {
    // The memory came by value, so the caller's copy still tells what was backed up. The two names
    // are dropped from whichever folder holds them.
    for (calc::CalcFolder& f : m.folders) {
        std::erase_if(f.variables, [](const calc::CalcVariable& v) {
            return v.name == "tetris" || v.name == "notes";
        });
        for (calc::CalcVariable& v : f.variables) {
            // The new value names no attribute, so "big" differs from its backup in its mark as
            // well as in its data, and a restore has to bring both back.
            if (v.name == "big") v = {"big", var_type::kMatrix, calc::TaggedData({1, 2}, 6)};
        }
    }
    // Not in the backup: after a restore this variable shows whether the rest of the calculator's
    // memory was left alone.
    m.folders[0].variables.push_back({"extra", var_type::kString, calc::StringData("new")});
    return m;
}

// The virtual calculator playing `model` on LPT1 unless told otherwise.
class FamilyScenario : public test::BackupScenario {
  public:
    FamilyScenario(CalcModel model, calc::CalcMemory memory, uint8_t port = test::kLpt1)
        : BackupScenario(std::move(memory), port, model) {}
    explicit FamilyScenario(CalcModel model) : FamilyScenario(model, calc::DemoMemory(model)) {}
};

// The backup of each model, as its first link operation (AUTO takes it from the failed TI-92
// exchange) and after the directory has named it.
Data BackupOf(CalcModel model, const calc::CalcMemory& memory) {
    FamilyScenario s(model, memory);
    // No key is scripted here, so the save must not stop at an overwrite question.
    s.p.config.file_overwrite_confirm = false;
    SaveBackupFile(s.p, "back");
    // Only the bytes outlive this scenario, its disk and its calculator. A backup that was not
    // written comes back as empty data instead of ending the test here.
    return s.File("back" + GroupExtension(model)).value_or(Data{});
}

TEST(GroupBackupTest, SaveBackupWritesEveryVariableButTheApplicationsIntoOneGroupOfTheModel) {
    for (const CalcModel model : {CalcModel::Ti89, CalcModel::Ti92Plus}) {
        for (const bool found_first : {false, true}) {
            const std::string what =
                std::string(Traits(model).name) + (found_first ? ", found" : ", first");
            FamilyScenario s(model);
            if (found_first) DirectoryCommand(s.p);
            // The title and the cleared saved flag are set to values that an ordinary save of the
            // archive would change. Finding them as they were afterwards shows that the backup
            // went past the archive.
            s.p.archive.title = "mine";
            s.p.flags.archive_saved = false;
            const int archive_folders = FolderCount(s.p.archive);
            // Taken after the optional directory command, so the totals which that command puts on
            // the panels are already part of what must stay.
            const std::string status = s.Status();
            // Asked for in capitals and looked up in small letters: the case of the typed name
            // must not matter.
            SaveBackupFile(s.p, "BACK");
            const auto file = s.File("back" + GroupExtension(model));
            ASSERT_TRUE(file.has_value()) << what;
            EXPECT_FALSE(s.File("back.92b").has_value()) << what;
            EXPECT_EQ(HeldBy(*file), HeldBy(s.Memory())) << what << ": archived and locked too";
            const auto contents = ReadTiFile(*file);
            // The whole 40-byte comment is compared, zeros included. The fixed words take 17
            // bytes, so a name of 5 letters such as TI-89 leaves 40 - 17 - 5 = 18 zeros.
            EXPECT_EQ(std::string(contents->header.comment.begin(), contents->header.comment.end()),
                      "Backup file of a " + std::string(Traits(model).name) +
                          std::string(40 - 17 - Traits(model).name.size(), '\0'))
                << what;
            // No file name is passed here, so the model has to be told by the bytes alone.
            EXPECT_EQ(SignatureOf(*file)->model, model) << what;
            // One request for each variable, and five for each reading of the directory: the list
            // of folders and its four folders. With N variables, a calculator found first has been
            // asked N + 10 times, as the directory command had read it once already. One not yet
            // found is asked N + 6 times, the extra request being the TI-92 exchange that fails.
            EXPECT_EQ(s.Sent("REQ"),
                      HeldBy(s.Memory()).size() + 5 * (found_first ? 2 : 1) + (found_first ? 0 : 1))
                << what;
            EXPECT_EQ(s.p.archive.title, "mine") << what;
            EXPECT_FALSE(s.p.flags.archive_saved) << what;
            EXPECT_EQ(FolderCount(s.p.archive), archive_folders) << what;
            EXPECT_EQ(s.Status(), status) << what << ": the panels' totals as they were";
        }
    }
}

TEST(GroupBackupTest, TheLoadOfABackupAsksAndOnlyYesSendsItBack) {
    const CalcModel model = CalcModel::Ti89;
    const calc::CalcMemory backed_up = calc::DemoMemory(model);
    const Data file = BackupOf(model, backed_up);
    ASSERT_FALSE(file.empty());
    struct Case {
        const char* what;
        std::string keys;  // "" for Esc
        bool sent;
    };
    const Case cases[] = {{"Yes", "y", true}, {"No", "n", false}, {"Esc", "", false}};
    for (const Case& c : cases) {
        // The calculator has moved on since the backup, so a restore that sent nothing could not
        // pass for one that worked.
        FamilyScenario s(model, ChangedSince(backed_up));
        s.Put("back.89g", file);
        if (c.keys.empty())
            s.Script().Wait(10).Key(test::kEsc);
        else
            s.Script().Wait(10).Keys(c.keys);
        const int archive_folders = FolderCount(s.p.archive);
        LoadChosenFile(s.p, load_choice::kLoad, "back.89g");
        EXPECT_EQ(s.packets.empty(), !c.sent) << c.what << ": nothing goes out on No";
        EXPECT_EQ(s.p.screen.level, 0) << c.what;
        EXPECT_EQ(FolderCount(s.p.archive), archive_folders) << c.what << ": the archive stays";
        if (!c.sent) {
            EXPECT_EQ(s.Memory(), ChangedSince(backed_up)) << c.what;
            continue;
        }
        // A restore adds and replaces but does not clear. Each variable of the backup must be
        // there again with its old data and mark, while the one made since accounts for the single
        // variable more.
        const std::vector<Held> now = HeldBy(s.Memory());
        for (const Held& v : HeldBy(backed_up)) {
            EXPECT_NE(std::find(now.begin(), now.end(), v), now.end())
                << v.folder << "\\" << v.name;
        }
        EXPECT_EQ(now.size(), HeldBy(backed_up).size() + 1) << "what was made since stays";
        EXPECT_EQ(s.Memory().applications, backed_up.applications);
        EXPECT_TRUE(s.p.calc_dir_valid) << "the panel reads the directory again";
        EXPECT_NE(FindVariable(s.p.calc, FindFolder(s.p.calc, MakeVarName("games")),
                               MakeVarName("tetris")),
                  0);
    }
}

// Esc half way over the serial cable ends the restore, said on the status line; the panel then
// shows the calculator as the part sent left it.
TEST(GroupBackupTest, ARestoreEndedHalfWayIsFollowedByTheDirectory) {
    const CalcModel model = CalcModel::Ti89;
    const calc::CalcMemory backed_up = calc::DemoMemory(model);
    FamilyScenario s(model, ChangedSince(backed_up), test::kCom1);
    s.Put("back.89g", BackupOf(model, backed_up));
    // The first Esc is timed to fall inside the transfer, which the serial cable makes long
    // enough; the Enter after it answers what the program then waits for.
    s.Script().Wait(10).Keys("y").Wait(100).Key(test::kEsc).Wait(100).Key(test::kEnter);
    LoadChosenFile(s.p, load_choice::kLoad, "back.89g");
    const size_t sent = s.Sent("RTS");
    // The two bounds check the timing as well as the result: no variable sent means that the Esc
    // came too early, all of them that it came too late. A change in the link's speed or in the
    // waits above can upset either.
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, HeldBy(backed_up).size()) << "ended half way";
    EXPECT_TRUE(s.p.calc_dir_valid);
    EXPECT_EQ(FolderCount(s.p.calc), 4);
}

TEST(GroupBackupTest, TheQuestionNamesTheFileItsVariablesAndWhatTheyReplace) {
    FamilyScenario s(CalcModel::Ti89);
    s.Put("back.89g", BackupOf(CalcModel::Ti89, calc::DemoMemory(CalcModel::Ti89)));
    // With no key scripted the run stops at the question, which is then compared as a whole
    // screen. No packet may have gone out by then: the question is made from the file alone.
    EXPECT_TRUE(
        s.calc_rig.RunUntilWaiting([&] { LoadChosenFile(s.p, load_choice::kLoad, "back.89g"); }));
    test::ExpectScreen(s.p.host.text, "archive_send_group_backup_question");
    EXPECT_TRUE(s.packets.empty());
}

TEST(GroupBackupTest, AGroupWithoutTheMarkLoadsIntoTheArchive) {
    const CalcModel model = CalcModel::Ti89;
    const Data backup = BackupOf(model, calc::DemoMemory(model));
    auto contents = ReadTiFile(backup);
    ASSERT_TRUE(contents.has_value());
    std::vector<TiGroupEntry> entries;
    for (const TiFileItem& item : contents->items) {
        // Folder entries are copied along with the variables, so the new file has the same table
        // and data and only its kind differs. What follows is therefore decided by the mark, not
        // by the contents.
        entries.push_back({item.name, item.type, item.data, item.attribute});
    }
    FamilyScenario s(model);
    s.Put("plain.89g", *WriteGroupFile(entries, model, GroupKind::Group));
    LoadChosenFile(s.p, load_choice::kLoad, "plain.89g");
    EXPECT_TRUE(s.packets.empty());
    EXPECT_EQ(FolderCount(s.p.archive), 4) << "the group's folders, no other";
    EXPECT_EQ(s.p.archive.folder, 0) << "shown at its folders, as a .92g is";
    EXPECT_EQ(s.p.archive.title, "plain");
    // A backup merged joins the archive too: Merge never sends.
    FamilyScenario merged(model);
    merged.Put("back.89g", backup);
    LoadChosenFile(merged.p, load_choice::kMerge, "back.89g");
    EXPECT_TRUE(merged.packets.empty());
    EXPECT_EQ(FolderCount(merged.p.archive), 4);
}

TEST(GroupBackupTest, ABackupThatDoesNotFitOrIsDamagedIsRefusedAndNothingIsSent) {
    const Data backup = BackupOf(CalcModel::Ti89, calc::DemoMemory(CalcModel::Ti89));
    Data damaged = backup;
    // One bit is flipped and the length stays the same, so the damage can show only in the
    // contents, unlike the case that cuts the file short.
    damaged[damaged.size() - 5] ^= 1;
    const TiGroupEntry folder{MakeVarName("main"), kTiFolderEntry, {}};
    // Marked as a backup and well formed, but its only entry is a folder, so there is nothing to
    // send.
    const Data folder_only = *WriteGroupFile({&folder, 1}, CalcModel::Ti89, GroupKind::Backup);
    struct Case {
        const char* what;
        Data file;
        bool found_first;  // the model known before the question
        std::string keys;
        std::string message;
    };
    const std::string no_fit = "\"b.89g\" is a TI-89 backup: it does not fit the TI-92 Plus";
    const Case cases[] = {
        {"another model found before", backup, true, "", no_fit},
        {"another model found by the search", backup, false, "y", no_fit},
        {"a damaged variable", damaged, false, "", "\"b.89g\" is damaged: nothing sent"},
        {"a table cut short", Data(backup.begin(), backup.begin() + 100), false, "",
         "\"b.89g\" is damaged: nothing sent"},
        {"no variable", folder_only, false, "", "\"b.89g\" holds no variables: nothing sent"},
    };
    for (const Case& c : cases) {
        FamilyScenario s(CalcModel::Ti92Plus);
        if (c.found_first) {
            ASSERT_TRUE(FindCalculator(s.p));
        }
        // Counted after the search for the calculator, whose own packets must not be taken for
        // something the load sent.
        const size_t before = s.packets.size();
        s.Put("b.89g", c.file);
        if (!c.keys.empty()) s.Script().Wait(10).Keys(c.keys);
        EXPECT_EQ(s.MessageOf([&] { LoadChosenFile(s.p, load_choice::kLoad, "b.89g"); }), c.message)
            << c.what;
        EXPECT_EQ(s.Sent("RTS"), 0u) << c.what;
        // With the model unknown, the misfit shows only once Yes has started the search, so that
        // case does use the link, though it offers no variable. The others are refused before any
        // packet.
        if (c.found_first || c.keys.empty()) {
            EXPECT_EQ(s.packets.size(), before) << c.what << ": nothing goes out";
        }
        EXPECT_EQ(s.Memory(), calc::DemoMemory(CalcModel::Ti92Plus)) << c.what;
    }
}

// More than 255 entries: NAME.89g, then NAME-2.89g; a part that exists is asked about before
// anything is fetched.
TEST(GroupBackupTest, MoreThan255EntriesFillFurtherFiles) {
    calc::CalcMemory m;
    for (int i = 0; i < 300; ++i) {
        // The value is cut to a byte, so v0 and v256 both hold 0; the names alone tell such
        // variables apart.
        m.folders[0].variables.push_back({"v" + std::to_string(i), var_type::kExpr,
                                          calc::TaggedData({static_cast<uint8_t>(i)}, 0x20)});
    }
    {
        FamilyScenario s(CalcModel::Ti89, m);
        ASSERT_TRUE(FindCalculator(s.p));
        EXPECT_EQ(s.MessageOf([&] { SaveBackupFile(s.p, "back"); }),
                  "The backup fills 2 files: back.89g, back-2.89g");
        std::vector<Held> both = HeldBy(*s.File("back.89g"));
        const std::vector<Held> second = HeldBy(*s.File("back-2.89g"));
        // The folder's own entry takes one of the 255 places, which leaves 254 variables for the
        // first file and 300 - 254 = 46 for the second. Joined in that order they must equal the
        // memory, so the parts follow the calculator's order and v9 comes before v10.
        EXPECT_EQ(both.size(), kMaxGroupEntries - 1);
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(both, HeldBy(m));
    }
    struct Case {
        const char* what;
        std::string keys;
        std::string written;  // the first file written, "" for none
    };
    const Case cases[] = {
        {"Skip", "S", ""}, {"Overwrite", "O", "back.89g"}, {"Rename", "Rnew\r", "new.89g"}};
    for (const Case& c : cases) {
        FamilyScenario s(CalcModel::Ti89, m);
        ASSERT_TRUE(FindCalculator(s.p));
        // Only the second part's name is taken. The answer still holds for the whole backup: Skip
        // writes no part, and Rename gives the first file the new name too.
        s.Put("back-2.89g", {1, 2});
        for (const char key : c.keys) {
            if (key == '\r')
                s.Script().Key(test::kEnter);
            else
                s.Script().Wait(20).Keys(std::string(1, key));
        }
        const size_t before = s.Sent("REQ");
        if (c.written.empty()) {
            EXPECT_EQ(s.MessageOf([&] { SaveBackupFile(s.p, "back"); }), "The backup was not saved")
                << c.what;
            // One request for the list of folders and one for the single folder. The number of
            // files is known from these, so the question comes before any variable is fetched.
            EXPECT_EQ(s.Sent("REQ") - before, 2u) << c.what << ": the directory only";
        } else {
            EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { SaveBackupFile(s.p, "back"); })) << c.what;
            EXPECT_TRUE(s.File(c.written).has_value()) << c.what;
        }
        // The two bytes put there survive unless Overwrite was chosen: Skip has "" and Rename
        // "new.89g" as the first file written, both unlike "back.89g", so the old content is
        // expected to remain.
        EXPECT_EQ(*s.File("back-2.89g") == Data({1, 2}), c.written != "back.89g") << c.what;
    }
}

// Nothing is reported saved that is not on disk whole, and no file is replaced unasked.
TEST(GroupBackupTest, ALinkErrorAFailedWriteOrAFileMadeMeanwhileLeaveTheOldFile) {
    const Data old{1, 2, 3};
    struct Case {
        const char* what;
        bool there_before;  // the old file is there, replaced unasked, when the backup begins
        std::function<void(FamilyScenario&)> arm;
        std::string message;
    };
    const Case cases[] = {
        {"cut half way", true,
         [](FamilyScenario& s) { s.calc_rig.Calculator().faults().cut_after_bytes = 3000; },
         "Error : time out"},
        {"Esc half way", true, [](FamilyScenario& s) { s.Script().Wait(200).Key(test::kEsc); },
         "Error : ESC pressed"},
        {"a full disk", true,
         [](FamilyScenario& s) { s.p.host.disk.SetWriteProbe([](size_t) { return ENOSPC; }); },
         "\"back.89g\" cannot be written: No space left on device"},
        {"made meanwhile, skipped", false,
         [&old](FamilyScenario& s) {
             // Runs when the backup writes, and makes the file at that moment as another program
             // would. It goes through a second Disk on the same directory, which does not have
             // this probe, and only if the file is not there yet. Returning 0 lets the backup's
             // own write go on, so the clash is met afterwards.
             s.p.host.disk.SetWriteProbe([&s, &old](size_t) {
                 const Disk other(s.p.host.disk.CurrentDirectory());
                 if (!other.Exists("back.89g")) {
                     EXPECT_TRUE(other.WriteFile("back.89g", old, Replace::Never));
                 }
                 return 0;
             });
             s.Script().Wait(20).Keys("S");
         },
         "The backup was not saved"},
    };
    for (const Case& c : cases) {
        FamilyScenario s(CalcModel::Ti89);
        ASSERT_TRUE(FindCalculator(s.p));
        if (c.there_before) s.Put("back.89g", old);
        // With an old file there the question is switched off, so it is the failure that keeps the
        // file and not an answer. In the last case the question is on, because the Skip is what is
        // tested.
        s.p.config.file_overwrite_confirm = !c.there_before;
        // Armed after the calculator has been found, so the search goes through and the trouble
        // meets the backup itself.
        c.arm(s);
        EXPECT_EQ(s.MessageOf([&] { SaveBackupFile(s.p, "back"); }), c.message) << c.what;
        EXPECT_EQ(s.File("back.89g"), old) << c.what;
        // The old file must be the only one in the directory: what was written before the failure
        // or the Skip has to be gone.
        EXPECT_EQ(s.p.host.disk.List(".", "*", FolderEntries::Omitted)->size(), 1u)
            << c.what << ": no temporary";
    }
}

}  // namespace
}  // namespace kelmo
