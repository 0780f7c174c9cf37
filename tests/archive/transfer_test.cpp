/*
 * Runs transfers between the calculator panel and the archive panel against a simulated calculator
 * and checks both memories, the packets sent, the panels and the messages. A Scenario reads the
 * calculator's directory first; the test then fills the archive, marks entries with Select, queues
 * keys or clicks, and either calls TransferToArchive or TransferToCalc directly or lets the main
 * loop react to a click. Input must be queued before that call. A direct call with no input queued
 * also proves that no question came up, since a question would find the script used up.
 */
#include "archive/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "archive/calc_directory.h"
#include "calc/demo_memory.h"
#include "machine/timer.h"
#include "lists/panel.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using calc::CalcFolder;
using calc::CalcMemory;
using calc::CalcVariable;
using Data = std::vector<uint8_t>;

constexpr int kCalcColumn = 60, kFetchColumn = 31, kSendColumn = 46, kArrowRow = 3;

// Bytes that differ from variable to variable and from one offset to the next.
CalcVariable Var(const std::string& name, size_t size = 20, uint8_t seed = 0) {
    // The first character of the name and the seed set the starting value, and each offset adds 7,
    // modulo 256. "a" with seed 0 starts at 97 * 13 = 1261, which is 237, and goes on 244, 251, 2;
    // with seed 1 it starts at 250. The leading bytes are filled too and aren't part of `size`.
    Data data(calc::kLeadingBytes + size);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + (static_cast<size_t>(name[0]) + seed) * 13);
    }
    return {name, var_type::kString, std::move(data)};
}

CalcMemory Memory(std::vector<CalcFolder> folders) {
    CalcMemory memory;
    memory.folders = std::move(folders);
    return memory;
}

std::string Status(const Program& p) {
    // Leading blanks stay, so expected messages begin with one.
    return TrimRight(test::RowText(p.host.text, kStatusRow));
}

// One scenario: the program on its main screen with the calculator's directory read, the
// PC's packets counted by the calculator, and the heap totals checked at the end.
class Scenario {
  public:
    // `notice_answer`: the key that answers a notice of the listing (a cut directory's).
    explicit Scenario(CalcMemory memory = {}, std::string_view notice_answer = {})
        : calc_rig(std::move(memory)) {
        p.config.joke_range = 0;
        DrawMainScreen(p);
        // Must be queued before DirectoryCommand, which shows the notice and waits for this key
        // while it runs.
        if (!notice_answer.empty()) Script().Wait(1000).Keys(notice_answer);
        DirectoryCommand(p);
        // Set after the directory is read, so that `packets` starts empty and a later RDY can only
        // come from a new listing. The command is cut from columns 7 to 10 of a trace line and
        // trimmed, giving "REQ" or "VAR".
        calc_rig.Calculator().SetTrace([this](const std::string& line) {
            if (line.rfind("PC>", 0) == 0) packets.push_back(TrimRight(line.substr(7, 4)));
        });
    }
    // Both lists are freed before the totals are compared, so each test also checks that its
    // transfers released what they allocated.
    ~Scenario() {
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
        EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total) << "heap totals";
    }

    // The variable goes into the archive folder, made when missing, which is left current.
    void Archive(const char* folder, const CalcVariable& v) {
        // Goes to the list functions directly, which leaves archive_saved as it was. The tests can
        // therefore read that flag to see whether a transfer changed the archive.
        ASSERT_TRUE(EnterFolder(p.devices.heap, p.archive, MakeVarName(folder)));
        DrawPanel(p, p.archive, PanelPart::WithStatus);
        VarEntry e;
        e.name = MakeVarName(v.name);
        e.folder = MakeVarName(folder);
        e.type = v.type;
        e.size = static_cast<int32_t>(v.Size());
        e.data = CountedBlock(p.devices.heap, v.data);
        ASSERT_TRUE(InsertVariable(p.devices.heap, p.archive, std::move(e)));
        DrawPanel(p, p.archive, PanelPart::ListOnly);
    }
    // Opens the folder (0: the list of folders) and marks the named entries of it.
    void Select(VarList& list, int folder, std::vector<const char*> names) {
        // Marks are added and none are cleared, so earlier ones stay. The names must exist in the
        // folder, because the result of Entry is used unchecked.
        list.folder = static_cast<uint8_t>(folder);
        list.firstVisible = 1;
        for (const char* name : names) Entry(list, folder, name)->selected = true;
        DrawPanel(p, list, PanelPart::WithStatus);
    }
    VarEntry* Entry(const VarList& list, int folder, const char* name) const {
        // Slots count from 1. Folder 0 is the list of folders, so this finds folders as well as
        // variables.
        for (int slot = 1; slot <= SlotCount(list, folder); ++slot) {
            if (EntryAt(list, folder, slot)->name == MakeVarName(name))
                return EntryAt(list, folder, slot);
        }
        return nullptr;
    }
    // The 0 for a missing folder is also the index of the list of folders, and Entry would then
    // search that list.
    int FolderIndex(const VarList& list, const char* name) const {
        for (int slot = 1; slot <= FolderCount(list); ++slot) {
            if (EntryAt(list, 0, slot)->name == MakeVarName(name)) return slot;
        }
        return 0;
    }
    // The archive variable's bytes; "<none>" spelled as one byte 0xEE when it is missing.
    Data ArchiveData(const char* folder, const char* name) const {
        const VarEntry* e = Entry(p.archive, FolderIndex(p.archive, folder), name);
        return e ? Data(e->data.bytes().begin(), e->data.bytes().end()) : Data{0xEE};
    }
    Data CalcData(const char* folder, const char* name) {
        // Looks in the simulated calculator's own memory, not in the panel, so it also finds what
        // the listing left out. A missing variable gives the same single 0xEE as in ArchiveData.
        const CalcVariable* v = calc::FindVariable(calc_rig.Calculator().memory(), {folder, name});
        return v ? v->data : Data{0xEE};
    }
    size_t Sent(const char* command) const {
        // Counts since the directory was read, or since the test last cleared `packets`.
        return static_cast<size_t>(std::count(packets.begin(), packets.end(), command));
    }
    test::TestProgram& Script() { return calc_rig.rig; }
    test::TestProgram& ClickOn(int column, int row) {
        // Only queues the click; nothing happens until something reads the script.
        return Script().Wait(10).Press(column, row).Wait(5).Release();
    }
    // The main loop until the script is used up.
    void RunMainLoop() { EXPECT_THROW(MainLoop(p), ScriptExhausted); }

    // Has to stand before `p`, which is bound to its program during construction.
    test::CalcRig calc_rig;
    Program& p = calc_rig.program;
    std::vector<std::string> packets;
};

TEST(TransferTest, NothingSelectedExchangesNothing) {
    Scenario s(Memory({{"main", {Var("a")}}}));
    s.Archive("main", Var("b"));
    s.Select(s.p.archive, 1, {});
    s.Select(s.p.calc, 1, {});
    // The cells are compared afterwards, so even a brief message that left the panels changed
    // would show up.
    const TextPage before = s.p.host.text;
    TransferToArchive(s.p);
    TransferToCalc(s.p);
    EXPECT_TRUE(s.packets.empty());
    EXPECT_EQ(s.p.archive.folder, 1);
    EXPECT_EQ(s.p.calc.folder, 1);
    EXPECT_EQ(s.p.host.text.cells, before.cells);
}

TEST(TransferTest, FetchOfAFolderMakesItInTheArchiveSortedIn) {
    Scenario s(Memory({{"main", {Var("a")}}, {"games", {Var("g1"), Var("g2", 300)}}}));
    s.ClickOn(kCalcColumn, 2);  // "games" in the calculator's list of folders
    s.ClickOn(kFetchColumn, kArrowRow);
    s.RunMainLoop();
    ASSERT_EQ(FolderCount(s.p.archive), 2);
    // "games" sorts before the "main" the archive already had, so the new folder becomes number 1.
    EXPECT_EQ(NameText(EntryAt(s.p.archive, 0, 1)->name), "games   ");
    // A folder has one slot more than it has variables: g1 and g2 make 3.
    EXPECT_EQ(SlotCount(s.p.archive, 1), 3);
    EXPECT_EQ(s.ArchiveData("games", "g1"), s.CalcData("games", "g1"));
    EXPECT_EQ(s.ArchiveData("games", "g2"), s.CalcData("games", "g2")) << "byte for byte";
    EXPECT_EQ(s.Entry(s.p.archive, 1, "g2")->size, 300);
    EXPECT_FALSE(EntryAt(s.p.calc, 0, 2)->selected) << "AUTO_DESELECT";
    EXPECT_EQ(s.p.archive.folder, 0);
    EXPECT_EQ(s.p.calc.folder, 0);
    EXPECT_FALSE(s.p.flags.archive_saved);
    EXPECT_EQ(Status(s.p).substr(0, 10), "   0 file ") << "panel summaries back";
}

TEST(TransferTest, FetchWithTheArchiveAtItsFoldersGoesIntoMain) {
    Scenario s(Memory({{"main", {}}, {"games", {Var("g1"), Var("g2")}}}));
    s.Archive("other", Var("o"));
    // With the list of folders shown there is no current folder to fetch into, and main is taken
    // instead of "other".
    s.Select(s.p.archive, 0, {});
    s.Select(s.p.calc, 2, {"g2"});
    TransferToArchive(s.p);
    EXPECT_EQ(s.ArchiveData("main", "g2"), s.CalcData("games", "g2"));
    // g1 wasn't marked, so it must not come along.
    EXPECT_EQ(s.Entry(s.p.archive, s.FolderIndex(s.p.archive, "main"), "g1"), nullptr);
    EXPECT_EQ(s.p.calc.folder, 2) << "the current-folder walk leaves the panels where they are";
    EXPECT_EQ(s.p.archive.folder, s.FolderIndex(s.p.archive, "main"));
}

// An "a" of the archive's own, not the calculator's.
const CalcVariable kArchiveA = Var("a", 20, 1);

// The archive holds "a" already; the calculator panel shows main with "a" selected.
void FetchConflictingA(Scenario& s) {
    // Same name and size as the calculator's "a" but other bytes, so a replacement can be seen in
    // the data. The click is only queued, and a caller appends its answers before it runs the main
    // loop.
    s.Archive("main", kArchiveA);
    s.Select(s.p.calc, 1, {"a"});
    s.ClickOn(kFetchColumn, kArrowRow);
}

TEST(TransferTest, ConflictQuestionAndRenameLine) {
    struct Case {
        const char* golden;
        const char* keys;
    };
    for (const Case c :
         {Case{"archive_conflict_question", ""}, Case{"archive_rename_status_line", "R"}}) {
        Scenario s(Memory({{"main", {Var("a")}}}));
        FetchConflictingA(s);
        // An empty string queues no key, so the first case stops at the question itself, and the
        // second one step later at the line for the new name.
        s.Script().Wait(30).Keys(c.keys);
        s.RunMainLoop();
        test::ExpectScreen(s.p.host.text, c.golden);
    }
}

TEST(TransferTest, RenameDuringAFetchRenamesOnlyTheArchiveCopy) {
    Scenario s(Memory({{"main", {Var("a")}}}));
    FetchConflictingA(s);
    s.Script().Wait(30).Keys("R").Wait(30).Keys("B").Key(test::kEnter);
    s.RunMainLoop();
    EXPECT_EQ(s.ArchiveData("main", "b"), s.CalcData("main", "a")) << "lower-cased";
    EXPECT_EQ(s.ArchiveData("main", "a"), kArchiveA.data) << "the old one stays";
    EXPECT_NE(s.Entry(s.p.calc, 1, "a"), nullptr);
    EXPECT_NE(test::RowText(s.p.host.text, 2).find("a         STR"), std::string::npos)
        << "the calculator panel shows the old name";
}

TEST(TransferTest, EmptyNameOrEscSkipsTheVariable) {
    for (const Keystroke end : {test::kEnter, test::kEsc}) {
        Scenario s(Memory({{"main", {Var("a")}}}));
        FetchConflictingA(s);
        s.Script().Wait(30).Keys("R").Wait(30).Key(end);
        s.RunMainLoop();
        // The conflict is settled before anything is requested, so a skipped variable costs no
        // REQ.
        EXPECT_EQ(s.Sent("REQ"), 0u) << "key " << int(end.ch);
        EXPECT_EQ(s.ArchiveData("main", "a"), kArchiveA.data) << "key " << int(end.ch);
        EXPECT_TRUE(s.p.flags.archive_saved) << "key " << int(end.ch);
    }
}

TEST(TransferTest, BlankNamesSkipAndABackslashIsAskedAgain) {
    {
        Scenario s(Memory({{"main", {Var("a")}}}));
        FetchConflictingA(s);
        s.Script().Wait(30).Keys("R").Wait(30).Keys("   ").Key(test::kEnter);
        s.RunMainLoop();
        EXPECT_EQ(s.Sent("REQ"), 0u) << "only blanks: skipped";
        EXPECT_EQ(s.ArchiveData("main", "a"), kArchiveA.data);
    }
    Scenario s(Memory({{"main", {Var("a")}}}));
    FetchConflictingA(s);
    s.Script().Wait(30).Keys("R").Wait(30).Keys("x\\y").Key(test::kEnter);
    // The second line is used up only if the first one was refused and the name asked for again,
    // which ScriptDone confirms.
    s.Script().Wait(30).Keys("xy").Key(test::kEnter);
    s.RunMainLoop();
    EXPECT_TRUE(s.Script().frontend.ScriptDone());
    EXPECT_EQ(s.ArchiveData("main", "xy"), s.CalcData("main", "a"));
}

TEST(TransferTest, ANameThatExistsTooIsAskedAgain) {
    Scenario s(Memory({{"main", {Var("a")}}}));
    s.Archive("main", Var("b"));
    FetchConflictingA(s);
    s.Script().Wait(30).Keys("R").Wait(30).Keys("b").Key(test::kEnter);
    // "b" is taken in the archive too, so the new name goes through the same check as the old one.
    s.Script().Wait(30).Keys("c").Key(test::kEnter);
    s.RunMainLoop();
    EXPECT_TRUE(s.Script().frontend.ScriptDone());
    EXPECT_EQ(s.ArchiveData("main", "b"), Var("b").data);
    EXPECT_EQ(s.ArchiveData("main", "c"), s.CalcData("main", "a"));
}

TEST(TransferTest, WithoutConfirmationAFetchReplacesSilently) {
    Scenario s(Memory({{"main", {Var("a")}}}));
    s.p.config.get_var_overwrite_confirm = false;
    s.Archive("main", kArchiveA);
    s.Select(s.p.calc, 1, {"a"});
    TransferToArchive(s.p);  // a question would wait for the script
    EXPECT_EQ(s.ArchiveData("main", "a"), s.CalcData("main", "a"));
    // Still one variable and its extra slot: the entry was replaced, not added beside the old one.
    EXPECT_EQ(SlotCount(s.p.archive, 1), 2);
}

TEST(TransferTest, RenameDuringASendRenamesOnlyTheCalculatorsCopy) {
    Scenario s(Memory({{"main", {Var("a"), Var("k")}}}));
    s.Select(s.p.calc, 1, {"a"});
    // The archive has no "a" yet, so this fetch asks nothing and the keys queued below go to the
    // send.
    TransferToArchive(s.p);
    s.Select(s.p.archive, 1, {"a"});
    s.Script().Wait(30).Keys("R").Wait(30).Keys("copy").Key(test::kEnter);
    TransferToCalc(s.p);
    EXPECT_EQ(s.CalcData("main", "copy"), s.CalcData("main", "a")) << "the round trip";
    const VarEntry* kept = s.Entry(s.p.archive, 1, "a");
    ASSERT_NE(kept, nullptr);
    // The rename applies to what goes out; the archive entry keeps its name and its folder.
    EXPECT_EQ(NameText(kept->folder), "main    ");
    EXPECT_EQ(s.p.calc.folder, 1) << "the same folder index after the new listing";
    EXPECT_NE(s.Entry(s.p.calc, 1, "copy"), nullptr) << "the new listing";
}

TEST(TransferTest, AVariableWithoutDataIsNotSentAndTheWalkGoesOn) {
    Scenario s(Memory({{"main", {}}}));
    s.Archive("main", Var("full"));
    s.Archive("main", Var("zero"));
    // The entry stays in the list and can be marked, but has no data behind it.
    s.Entry(s.p.archive, 1, "zero")->data.Release();
    s.Select(s.p.archive, 1, {"full", "zero"});
    // "full" has gone out by the time the walk stops at the message for "zero".
    EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { TransferToCalc(s.p); }));
    EXPECT_EQ(Status(s.p), " Variable \"zero\" not sent: no data, or over 65535 bytes");
    s.packets.clear();
    // The first run put "full" on the calculator, so a second send would otherwise ask about it.
    // The one Enter is then left for the message about "zero".
    s.p.config.send_var_overwrite_confirm = false;
    s.Select(s.p.archive, 1, {"full", "zero"});
    s.Script().Wait(30).Key(test::kEnter);
    TransferToCalc(s.p);
    EXPECT_EQ(s.Sent("VAR"), 1u) << "only the variable with data goes out";
    EXPECT_EQ(s.CalcData("main", "full"), Var("full").data);
}

TEST(TransferTest, AFolderTheCalculatorLacksIsSentWithoutQuestions) {
    Scenario s(Memory({{"main", {Var("p1")}}}));
    s.Archive("work", Var("p1"));
    s.Archive("work", Var("p2"));
    // The calculator's main has a p1 of its own, but conflicts are looked up in the target folder,
    // so it raises no question.
    s.Select(s.p.calc, 1, {});
    s.Select(s.p.archive, 0, {"work"});
    TransferToCalc(s.p);
    EXPECT_EQ(s.CalcData("work", "p1"), Var("p1").data);
    EXPECT_EQ(s.CalcData("work", "p2"), Var("p2").data);
    EXPECT_EQ(s.p.archive.folder, 0);
    // The panel stood in main before: sending whole folders brings it to the list of folders.
    EXPECT_EQ(s.p.calc.folder, 0);
    EXPECT_FALSE(s.Entry(s.p.archive, 0, "work")->selected);
    EXPECT_NE(s.FolderIndex(s.p.calc, "work"), 0) << "the new listing";
}

TEST(TransferTest, ACalculatorWithoutMainGetsItWithoutQuestions) {
    Scenario s(Memory({{"games", {Var("n")}}}));
    s.Archive("main", Var("n"));
    s.Select(s.p.archive, 1, {"n"});
    // With the calculator at its list of folders the variable goes into main, which is made. The
    // "n" in games is no conflict.
    s.Select(s.p.calc, 0, {});
    TransferToCalc(s.p);
    EXPECT_EQ(s.CalcData("main", "n"), Var("n").data);
    EXPECT_EQ(s.p.calc.folder, 0);
    EXPECT_EQ(FolderCount(s.p.calc), 2);
}

// 33 folders of one variable each, 96 variables in the first: the listing drops f01\v96 and
// f33 with its variable.
CalcMemory PastTheCapacities() {
    // One folder more than the panel can hold, and 96 variables where a folder has room for 95
    // besides its extra slot.
    CalcMemory memory = calc::GridMemory(kMaxFolders + 1, 1);
    memory.folders[0].variables = calc::GridMemory(1, kMaxFolderSlots).folders[0].variables;
    return memory;
}

bool OnScreen(const Program& p, const std::string& text) {
    // Leaves the status row out, so only window and panel text counts.
    for (int row = 0; row < kStatusRow; ++row) {
        if (test::RowText(p.host.text, row).find(text) != std::string::npos) return true;
    }
    return false;
}

// The names are on the calculator but not in the panel, so a check against the panel alone would
// miss both and overwrite them.
TEST(TransferTest, ASendMeetsTheNamesACutListingDropped) {
    struct Case {
        const char* answers;  // to the conflict questions, in turn
        const char* question;  // the one the send then waits at; none when it ends
    };
    const Case cases[] = {{"", "Variable \"v96\" already exists."},
                          {"S", "Variable \"v01\" already exists."},
                          {"SS", nullptr}};
    for (const Case& c : cases) {
        // The key answers the notice that the directory was cut, which this memory brings up while
        // the Scenario is built.
        Scenario s(PastTheCapacities(), "k");
        ASSERT_EQ(s.Entry(s.p.calc, 1, "v96"), nullptr) << "not in the panel";
        ASSERT_EQ(FolderCount(s.p.calc), kMaxFolders) << "f33 not in the panel";
        // Copies taken before the send, for comparison afterwards.
        const Data f01_v96 = s.CalcData("f01", "v96"), f33_v01 = s.CalcData("f33", "v01");
        s.Archive("f01", Var("v96"));
        s.Archive("f33", Var("v01"));
        s.Select(s.p.calc, 0, {});
        s.Select(s.p.archive, 0, {"f01", "f33"});
        // One skip key for each question to be passed: none stops at v96, one at v01, and two let
        // the send finish without a VAR packet.
        for (const char* key = c.answers; *key != '\0'; ++key) s.Script().Wait(30).Keys({key, 1});
        const bool waits = s.calc_rig.RunUntilWaiting([&] { TransferToCalc(s.p); });
        EXPECT_EQ(waits, c.question != nullptr) << c.answers;
        if (c.question) {
            EXPECT_TRUE(OnScreen(s.p, c.question)) << c.question;
        }
        EXPECT_EQ(s.CalcData("f01", "v96"), f01_v96) << c.answers << ": not replaced unasked";
        EXPECT_EQ(s.CalcData("f33", "v01"), f33_v01) << c.answers << ": not replaced unasked";
        EXPECT_EQ(s.Sent("VAR"), 0u) << c.answers;
    }
}

TEST(TransferTest, ASendToASilentCalculatorFailsOncePerVariable) {
    Scenario s(Memory({{"main", {}}}));
    s.Archive("main", Var("x"));
    s.Archive("main", Var("y"));
    s.Select(s.p.archive, 1, {"x", "y"});
    s.calc_rig.Calculator().faults().silent = true;
    EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { TransferToCalc(s.p); }));
    EXPECT_EQ(Status(s.p), " Error : time out");

    // The first run stopped at its first error, having sent a packet already. It is dropped so
    // that the counts below belong to the complete walk.
    s.packets.clear();
    // The waits leave time for each time-out before its Enter comes, so neither key is used up
    // early.
    s.Script().Wait(300).Key(test::kEnter).Wait(300).Key(test::kEnter);
    TransferToCalc(s.p);
    EXPECT_TRUE(s.Script().frontend.ScriptDone()) << "one wait per variable";
    EXPECT_EQ(s.Sent("VAR"), 2u);
    EXPECT_EQ(s.Sent("RDY"), 0u) << "no directory read";
    // A variable that didn't arrive stays selected for another try.
    EXPECT_TRUE(s.Entry(s.p.archive, 1, "x")->selected);
}

// A far end that answers nothing and notes how far down the pointer may go whenever the PC
// sends it a byte.
class PointerRangeSpy final : public LinkPeer {
  public:
    // Keeps references only: the mouse driver and the vector must exist for as long as bytes can
    // arrive.
    explicit PointerRangeSpy(const MouseDriver& mouse, std::vector<int>& lowest)
        : mouse_(mouse), lowest_(lowest) {}
    // A byte from the PC means that a transfer is under way, which makes this the moment to look.
    void ReceiveByte(uint8_t, Nanos) override { lowest_.push_back(mouse_.LowestY()); }
    std::optional<uint8_t> PendingByte(Nanos) override { return std::nullopt; }
    void ByteTaken(Nanos) override {}
    void ByteAbandoned(Nanos) override {}

  private:
    const MouseDriver& mouse_;
    std::vector<int>& lowest_;
};

TEST(TransferTest, ThePointerStaysOffTheStatusRowWhileAVariableMoves) {
    Scenario s(Memory({{"main", {}}}));
    s.Archive("main", Var("x"));
    s.Select(s.p.archive, 1, {"x"});
    std::vector<int> lowest;
    s.calc_rig.ConnectPeers(
        [&] { return std::make_unique<PointerRangeSpy>(s.p.host.mouse, lowest); });
    // Leaves out the search for the calculator, which this silent peer couldn't answer.
    s.p.config.skip_ti_reset = true;
    EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { TransferToCalc(s.p); }));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(lowest.empty());
    // The limit is the row just above the status row, in mouse units.
    for (int y : lowest) EXPECT_EQ(y, (kStatusRow - 1) * kMouseUnitsPerCell);
    // The send is waiting at its error message by now, and the full range is back already.
    EXPECT_EQ(s.p.host.mouse.LowestY(), kStatusRow * kMouseUnitsPerCell) << "given back";
}

TEST(TransferTest, AfterASendTheCalculatorShowsTheSameFolderIndex) {
    Scenario s(Memory({{"main", {}}, {"games", {Var("g")}}}));
    s.Archive("main", Var("n"));
    s.Select(s.p.archive, 1, {"n"});
    // The open calculator folder is the target: "n" comes from the archive's main and lands in
    // games.
    s.Select(s.p.calc, 2, {});
    TransferToCalc(s.p);
    EXPECT_EQ(s.p.calc.folder, 2);
    EXPECT_NE(s.Entry(s.p.calc, 2, "n"), nullptr);
    EXPECT_FALSE(s.Entry(s.p.archive, 1, "n")->selected);
}

// ESC waiting when the first variable waits for its answer ends the walk: one error shown,
// nothing more sent.
TEST(TransferTest, EscEndsTheWalkInBothDirections) {
    for (const bool fetch : {true, false}) {
        Scenario s(Memory({{"main", {Var("a"), Var("b")}}}));
        s.p.config.skip_ti_reset = true;  // the search would see the ESC first
        s.Archive("main", Var("x"));
        s.Archive("main", Var("y"));
        s.Select(s.p.archive, 1, {"x", "y"});
        s.Select(s.p.calc, 1, {"a", "b"});
        s.calc_rig.Calculator().faults().silent = true;
        // The ESC is there from the start, and the single Enter closes the one error. A second
        // error would find no key.
        s.Script().Key(test::kEsc).Wait(200).Key(test::kEnter);
        fetch ? TransferToArchive(s.p) : TransferToCalc(s.p);
        EXPECT_TRUE(s.Script().frontend.ScriptDone()) << "fetch " << fetch;
        EXPECT_EQ(s.Sent("REQ") + s.Sent("VAR"), 1u) << "fetch " << fetch;
        EXPECT_EQ(s.Sent("RDY"), 0u) << "fetch " << fetch;
        // x and y with the extra slot make 3, so the fetch added nothing.
        EXPECT_EQ(SlotCount(s.p.archive, 1), 3) << "fetch " << fetch;
        EXPECT_TRUE(s.p.flags.archive_saved) << "fetch " << fetch;
    }
}

// Each refusal shows its message and waits; what else is selected is still fetched.
struct Refusal {
    const char* what;
    CalcMemory memory;
    // Plain function pointers, so the lambdas in the table must not capture anything.
    void (*fill_archive)(Scenario&);
    void (*select)(Scenario&);
    std::string message;
    // The archive folder to look in; the calculator's copy is read from main in both cases.
    const char* fetched_folder;
    const char* fetched;
};

void NinetyFiveInMain(Scenario& s) {
    // v100 to v194, which fills the folder to its limit of 95 variables.
    for (int i = 0; i < 95; ++i) s.Archive("main", Var("v" + std::to_string(100 + i)));
}
void ThirtyTwoFolders(Scenario& s) {
    // f10 to f40 are 31 folders, and with the main that the archive starts with it holds 32.
    for (int i = 0; i < 31; ++i) s.Archive(("f" + std::to_string(10 + i)).c_str(), Var("x"));
}

TEST(TransferTest, AFullArchiveRefusesWithAMessageAndTheWalkGoesOn) {
    // Each case pairs something that needs a new place with something that doesn't: v100 replaces
    // an entry that exists, and main is a folder that exists, so both can still be fetched into a
    // full archive.
    const Refusal cases[] = {
        {"96th variable", Memory({{"main", {Var("zz"), Var("v100")}}}), NinetyFiveInMain,
         [](Scenario& s) {
             s.Select(s.p.calc, 1, {"zz", "v100"});
         },
         " Archive folder \"main\" holds 95 variables: \"zz\" not fetched", "main", "v100"},
        {"33rd folder", Memory({{"games", {Var("g")}}, {"main", {Var("m")}}}), ThirtyTwoFolders,
         [](Scenario& s) {
             s.Select(s.p.calc, 0, {"games", "main"});
         },
         " The archive holds 32 folders: no room for folder \"games\"", "main", "m"},
    };
    for (const Refusal& c : cases) {
        Scenario s(c.memory);
        // Without the confirmation the refusal is the one thing to wait for, as v100 would
        // otherwise raise a question.
        s.p.config.get_var_overwrite_confirm = false;
        c.fill_archive(s);
        // In the first case folder 1 is the full main, which makes it the target of the fetch.
        s.Select(s.p.archive, 1, {});
        c.select(s);
        EXPECT_TRUE(s.calc_rig.RunUntilWaiting([&] { TransferToArchive(s.p); })) << c.what;
        EXPECT_EQ(Status(s.p), c.message) << c.what;

        // The link costs no virtual time: a tick passes, as it would between two runs, so that
        // the message's first look at the keyboard does not sleep over the key and drop it.
        Delay(s.p, 1);
        // The refused entry is still selected, so the second run meets the same message, and this
        // Enter lets it go on.
        s.Script().Wait(10).Key(test::kEnter);
        TransferToArchive(s.p);
        EXPECT_EQ(s.ArchiveData(c.fetched_folder, c.fetched), s.CalcData("main", c.fetched))
            << c.what;
        // The refused folder must not be left behind half made.
        EXPECT_EQ(s.FolderIndex(s.p.archive, "games"), 0) << c.what;
        EXPECT_EQ(s.Entry(s.p.archive, 1, "zz"), nullptr) << c.what;
    }
}

}  // namespace
}  // namespace kelmo
