/*
 * Tests how a calculator's directory travels from the cable into the calculator panel's list,
 * mostly by running DirectoryCommand against a rig that plays the calculator. Index 0 of the list
 * holds the folders themselves; inside a folder slot 1 is "..", so its variables start at slot 2.
 * The flag calc_dir_valid says whether the list can be relied on: a listing that breaks off clears
 * it, a search that fails before the listing leaves it. A command that ends in a message waits for
 * a key, so a test either stops there with RunUntilWaiting or queues a key beforehand. The
 * PlayedListingTest cases replace the virtual calculator with scripted replies.
 */
#include "link/directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/calc_directory.h"
#include "archive/link_context.h"
#include "calc/demo_memory.h"
#include "link/packet.h"
#include "lists/panel.h"
#include "tests/link/reply_peer.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using calc::CalcFolder;
using calc::CalcMemory;
using test::Bytes;
using test::operator+;
using test::SizedVariable;

CalcMemory Memory(std::vector<CalcFolder> folders) {
    CalcMemory memory;
    memory.folders = std::move(folders);
    return memory;
}

std::string Name(const VarEntry* e) {
    return e ? NameText(e->name) : "<none>";
}
std::string FolderOf(const VarEntry* e) {
    return e ? NameText(e->folder) : "<none>";
}
// The characters of `width` cells from (x, y), in code page 437.
std::string Cells(const LinkContext& link, int x, int y, int width) {
    std::string text;
    for (int col = x; col < x + width; ++col) text += char(link.host.text.At(col, y).ch);
    return text;
}
std::string Status(const LinkContext& link) {
    return TrimRight(test::RowText(link.host.text, kStatusRow));
}
// Frees the records of both panels first, so any remaining difference between the totals is a
// block that neither list owned. The lists are gone afterwards, so this has to be the last check
// of a test.
bool HeapBalancedAfterFreeing(LinkContext& link) {
    FreeListRecords(link.calc);
    FreeListRecords(link.archive);
    return link.devices.heap.malloc_total == link.devices.heap.mfree_total;
}

// Calculator bytes sent before the listing's first entry: the ACKs of the search's and the
// listing's ready checks, and the ACK and variable header that answer the request.
constexpr uint64_t kBytesBeforeEntries = 4 + 4 + 4 + 12;
// Each entry: ACK, the entry's data packet, then CONT or EOT.
constexpr uint64_t kBytesPerEntry = 4 + 24 + 4;

TEST(DirectoryEntryTest, ParsedFromItsBytes) {
    struct Case {
        Bytes bytes;
        std::string name;
        uint8_t type;
        int32_t size;
    };
    const Bytes main_name{'m', 'a', 'i', 'n', 0, 0, 0, 0};
    const Bytes full_name{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // The layout these cases pin down: 4 bytes that are skipped, 8 of name, the type at offset 12,
    // and the size at offsets 14 to 17, low byte first. So 40 42 0F 00 is 0x000F4240, or
    // 1,000,000. The 0xEE bytes must not leak into name, type or size, the trailing 0x77 is
    // ignored, and a zero inside a name reads as a space.
    const Case cases[] = {
        {Bytes(4, 0xEE) + main_name + Bytes{0x1F, 0xEE, 0, 0, 0, 0}, "main    ", 0x1F, 0},
        {Bytes(4, 0) + full_name + Bytes{0x0B, 0, 0x40, 0x9C, 0x00, 0x00}, "abcdefgh", 0x0B,
         0x9C40},
        {Bytes(4, 0) + full_name + Bytes{0x12, 0, 0x40, 0x42, 0x0F, 0x00, 0x77}, "abcdefgh", 0x12,
         1'000'000},
        {Bytes(4, 0) + Bytes{'x', 0, 'y', 0, 0, 0, 0, 0} + Bytes{0, 0, 1, 0, 0, 0}, "x y     ", 0,
         1},
    };
    for (const Case& c : cases) {
        const auto e = ParseDirectoryEntry(c.bytes);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(NameText(e->name), c.name);
        EXPECT_EQ(e->type, c.type) << c.name;
        EXPECT_EQ(e->size, c.size) << c.name;
    }
    // One byte less than the size field needs, so the parser must refuse rather than read past the
    // end.
    EXPECT_FALSE(ParseDirectoryEntry(Bytes(17, 0))) << "an entry has 18 bytes";
}

TEST(DirectoryTest, OnlyMain) {
    test::CalcRig rig;
    LinkContext& link = rig.program;
    DirectoryCommand(link);
    EXPECT_TRUE(link.calc_dir_valid);
    ASSERT_EQ(FolderCount(link.calc), 1);
    EXPECT_EQ(Name(EntryAt(link.calc, 0, 1)), "main    ");
    EXPECT_EQ(EntryAt(link.calc, 0, 1)->type, var_type::kFolder);
    // A folder's size in the list counts its slots including "..", so a folder without variables
    // has 1 and one with three variables has 4.
    EXPECT_EQ(EntryAt(link.calc, 0, 1)->size, 1);
    // Folder 0 is the list of folders, so the panel does not open main by itself.
    EXPECT_EQ(link.calc.folder, 0);
    test::ExpectScreen(link.host.text, "link_directory_main_only");
}

// The names are deliberately not in alphabetical order: sorting anywhere between cable and list
// would fail the test. Each cable gets a rig of its own, so nothing read over the first can
// satisfy the checks for the second.
TEST(DirectoryTest, FolderWithThreeVariablesInTheCalculatorsOrderOnBothCables) {
    const CalcMemory memory =
        Memory({{"main",
                 {SizedVariable("zeta", 0x0B, 10), SizedVariable("alpha", 0x00, 20),
                  SizedVariable("mid", 0x12, 30)}}});
    for (const uint8_t port : {test::kLpt1, test::kCom1}) {
        test::CalcRig rig(memory);
        rig.Use(port);
        LinkContext& link = rig.program;
        DirectoryCommand(link);
        const std::string cable(PortNames[port]);
        EXPECT_TRUE(link.calc_dir_valid) << cable;
        ASSERT_EQ(FolderCount(link.calc), 1) << cable;
        EXPECT_EQ(EntryAt(link.calc, 0, 1)->size, 4) << cable;
        EXPECT_EQ(Name(EntryAt(link.calc, 1, 1)), "..      ") << cable;
        const char* names[] = {"zeta    ", "alpha   ", "mid     "};
        const uint8_t types[] = {0x0B, 0x00, 0x12};
        // Slot 2 holds the first variable, hence the index slot - 2; the sizes were chosen as 10,
        // 20 and 30, which is (slot - 1) * 10.
        for (int slot = 2; slot <= 4; ++slot) {
            const VarEntry* e = EntryAt(link.calc, 1, slot);
            EXPECT_EQ(Name(e), names[slot - 2]) << cable << " slot " << slot;
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->type, types[slot - 2]) << cable << " slot " << slot;
            EXPECT_EQ(e->size, (slot - 1) * 10) << cable << " slot " << slot;
            EXPECT_EQ(FolderOf(e), "main    ") << cable << " slot " << slot;
            // A listing brings names, types and sizes only; the contents stay on the calculator.
            EXPECT_TRUE(e->data.empty()) << cable << " slot " << slot;
        }
        EXPECT_TRUE(HeapBalancedAfterFreeing(link)) << cable;
    }
}

TEST(DirectoryTest, SizesAndShortNamesInThePanel) {
    test::CalcRig rig(
        Memory({{"work",
                 {SizedVariable("a", 0x0B, 0x9C40), SizedVariable("million", 0x0C, 1'000'000),
                  SizedVariable("abcdefgh", 0x10, 1'234'567)}}}));
    LinkContext& link = rig.program;
    DirectoryCommand(link);
    ASSERT_EQ(SlotCount(link.calc, 1), 4);
    // 0x9C40 is 40000, above the 32767 a signed 16-bit size could hold, so this catches a size
    // narrowed on its way into the list.
    EXPECT_EQ(EntryAt(link.calc, 1, 2)->size, 0x9C40);
    EXPECT_EQ(Name(EntryAt(link.calc, 1, 2)), "a       ");
    // The command leaves the panel on the list of folders, so the first folder has to be chosen
    // before drawing to get its variables on the screen.
    link.calc.folder = 1;
    DrawPanel(link, link.calc, PanelPart::WithStatus);
    // Slot 2 is drawn on row 2. The 21 cells are name, type and right-aligned size; 40000 is still
    // written out, while the two sizes from 1,000,000 up are shortened to MB.
    EXPECT_EQ(Cells(link, 57, 2, 21), "a         TEXT  40000");
    EXPECT_EQ(Cells(link, 57, 3, 21), "million   STR  1.0 MB");
    EXPECT_EQ(Cells(link, 57, 4, 21), "abcdefgh  PIC  1.2 MB");
    test::ExpectScreen(link.host.text, "link_directory_sizes");
}

// The PC's packets up to its directory request, as the calculator saw them.
std::vector<std::string> PacketsUpToRequest(bool skip_ti_reset) {
    test::CalcRig rig;
    rig.program.config.skip_ti_reset = skip_ti_reset;
    std::vector<std::string> seen;
    // A trace line looks like "PC> 09 RDY", so the three characters from position 7 are the
    // packet's name. Once REQ is the last name recorded nothing more is added, which keeps the ACK
    // and CTS packets of the listing out of the result.
    rig.Calculator().SetTrace([&](const std::string& line) {
        if (line.rfind("PC>", 0) != 0) return;
        if (seen.empty() || seen.back() != "REQ") seen.push_back(line.substr(7, 3));
    });
    DirectoryCommand(rig.program);
    EXPECT_TRUE(rig.program.calc_dir_valid);
    return seen;
}

TEST(DirectoryTest, SkipTiResetStartsWithTheRequest) {
    using Packets = std::vector<std::string>;
    EXPECT_EQ(PacketsUpToRequest(true), (Packets{"REQ"}));
    // Without the option there are two ready checks, one by the search and one by the listing
    // itself; with it the request is the very first packet.
    EXPECT_EQ(PacketsUpToRequest(false), (Packets{"RDY", "RDY", "REQ"}));
}

const CalcMemory kThreeFolders =
    Memory({{"f1", {SizedVariable("a", 0, 1), SizedVariable("b", 0, 2)}},
            {"f2", {SizedVariable("c", 0, 3), SizedVariable("x", 0, 9)}},
            {"f3", {SizedVariable("d", 0, 4)}}});

// The line goes dead after the fifth entry, variable c of folder f2, before its CONT.
void CutAfterTwoFolders(test::CalcRig& rig) {
    // The five entries are f1, a, b, f2 and c. That makes 24 + 5 * 32 - 4 = 180 bytes: c's data
    // packet arrives whole and the CONT behind it is lost.
    rig.Calculator().faults().cut_after_bytes = kBytesBeforeEntries + 5 * kBytesPerEntry - 4;
}

TEST(DirectoryTest, TimeOutAfterTwoFoldersIsShown) {
    test::CalcRig rig(kThreeFolders);
    CutAfterTwoFolders(rig);
    // True means the command came to wait for a key, so the error text is still on the status line
    // when it is read below.
    EXPECT_TRUE(rig.RunUntilWaiting([&] { DirectoryCommand(rig.program); }));
    EXPECT_EQ(Status(rig.program), " Error : time out");
    EXPECT_FALSE(rig.program.calc_dir_valid);
}

TEST(DirectoryTest, TimeOutAfterTwoFoldersKeepsWhatWasRead) {
    test::CalcRig rig(kThreeFolders);
    LinkContext& link = rig.program;
    // Set by hand so that finding it false later proves the broken listing cleared it, not that it
    // was never set.
    link.calc_dir_valid = true;
    CutAfterTwoFolders(rig);
    // The key is queued before the command starts because the command does not return until the
    // error message has been answered.
    rig.rig.Wait(1000).Keys("k");
    DirectoryCommand(link);
    EXPECT_FALSE(link.calc_dir_valid);
    EXPECT_EQ(link.calc.folder, 0);
    ASSERT_EQ(FolderCount(link.calc), 2);
    EXPECT_EQ(SlotCount(link.calc, 1), 3);
    // Folder f2 holds ".." and c; its second variable x and the folder f3 were never received.
    EXPECT_EQ(SlotCount(link.calc, 2), 2);
    EXPECT_EQ(Name(EntryAt(link.calc, 2, 2)), "c       ");
    test::ExpectScreen(link.host.text, "link_directory_cut_after_two_folders");
    EXPECT_TRUE(HeapBalancedAfterFreeing(link));
}

TEST(DirectoryTest, FailedSearchLeavesListAndFlagAlone) {
    test::CalcRig rig(kThreeFolders);
    LinkContext& link = rig.program;
    DirectoryCommand(link);
    ASSERT_TRUE(link.calc_dir_valid);
    // Makes the second command fail in its search, before a listing has begun. The list from the
    // first command is then still the calculator's last known directory, so list and flag must
    // both survive.
    rig.Calculator().faults().busy_passes = 2;
    rig.rig.Wait(1000).Keys("k");
    DirectoryCommand(link);
    EXPECT_TRUE(link.calc_dir_valid);
    EXPECT_EQ(FolderCount(link.calc), 3);
}

// The user types ESC when the calculator has sent its 100th entry: the key reaches the
// keyboard buffer only through the front end, which the cable waits must keep pumping also
// when the calculator answers every wait at once.
TEST(DirectoryTest, EscTypedDuringALongListingEndsIt) {
    // Paced, the program has waits in which to look at the keyboard; unpaced, each answer is there
    // at once and a check made only while idle would miss the key.
    for (const bool paced : {true, false}) {
        test::CalcRig rig(calc::GridMemory(8, 30));
        LinkContext& link = rig.program;
        rig.Calculator().faults().pace_9600 = paced;
        int ctses = 0;
        rig.Calculator().SetTrace([&](const std::string& line) {
            // The PC sends one CTS for each entry, so the counter follows the listing. Comparing
            // with == types the key once, not again at each later entry.
            if (line.rfind("PC> 09 CTS", 0) == 0 && ++ctses == 100) rig.rig.Now().Key(test::kEsc);
        });
        EXPECT_TRUE(rig.RunUntilWaiting([&] { DirectoryCommand(link); })) << "paced " << paced;
        EXPECT_EQ(Status(link), " Error : ESC pressed") << "paced " << paced;
        // The whole listing would be 8 folders with 30 variables each, 8 * 31 = 248 entries; fewer
        // CTS packets show that ESC really stopped it.
        EXPECT_LT(ctses, 8 * 31) << "paced " << paced;
        EXPECT_FALSE(link.calc_dir_valid) << "paced " << paced;
    }
}

// A damaged byte turns the CONT after main\about into another header: the listing is not whole,
// so it is an error, not a listing that ends there.
TEST(DirectoryTest, OnlyEotEndsTheListing) {
    test::CalcRig rig(Memory({{"main", {SizedVariable("about", var_type::kText, 5)}},
                              {"games", {SizedVariable("p1", var_type::kProgram, 101)}}}));
    LinkContext& link = rig.program;
    link.calc_dir_valid = true;
    calc::Faults& faults = rig.Calculator().faults();
    // Exchanges 1 and 2 are the ready checks of the search and the listing, so counting starts
    // with the request. Bytes count from 1: 28 + 2 * 44 = 116 is the last byte of the second CONT,
    // which makes 113 its machine id and 114 its command.
    faults.from_exchange = 3;
    // Both ways from the request: 12 + 4 + 12 bytes, then 44 an entry; byte 114 is the command
    // of the second entry's CONT.
    faults.line_fault = calc::LineFault{calc::LineFaultKind::kCorrupt, 114};
    EXPECT_TRUE(rig.RunUntilWaiting([&] { DirectoryCommand(link); }));
    EXPECT_EQ(Status(link), " Error : unexpected data");
    EXPECT_FALSE(link.calc_dir_valid) << "a send may not check its conflicts against it";
    // Main and its variable came before the damage and are kept; the entry for games was never
    // asked for.
    EXPECT_EQ(FolderCount(link.calc), 1);
    EXPECT_TRUE(HeapBalancedAfterFreeing(link));
}

// 33 folders of one variable each, but 96 in the first.
CalcMemory PastTheCapacities() {
    // One folder more than the list can hold. The first folder also gets kMaxFolderSlots
    // variables, one too many because ".." takes a slot as well, so both limits are passed in a
    // single listing.
    CalcMemory memory = calc::GridMemory(kMaxFolders + 1, 1);
    const CalcMemory wide = calc::GridMemory(1, kMaxFolderSlots);
    memory.folders[0].variables = wide.folders[0].variables;
    return memory;
}

TEST(DirectoryTest, ListingPastTheCapacitiesIsCut) {
    test::CalcRig rig(PastTheCapacities());
    LinkContext& link = rig.program;
    EXPECT_TRUE(rig.RunUntilWaiting([&] { DirectoryCommand(link); }));
    EXPECT_EQ(Status(link), " " + std::string(kListingCut));
    EXPECT_TRUE(link.calc_dir_valid) << "what is kept is a whole listing of the list's size";
    ASSERT_EQ(FolderCount(link.calc), kMaxFolders);
    ASSERT_EQ(SlotCount(link.calc, 1), kMaxFolderSlots);
    // Slot 1 is ".." and slot n holds variable n - 1, so the last slot, 96, holds v95 and v96 is
    // the one left out.
    EXPECT_EQ(Name(EntryAt(link.calc, 1, kMaxFolderSlots)), "v95     ");
    EXPECT_EQ(Name(EntryAt(link.calc, 0, kMaxFolders)), "f32     ");
    // Slots "..", and f32's own variable. A third slot would mean that the variable of the dropped
    // folder had been put into the last folder kept.
    EXPECT_EQ(SlotCount(link.calc, kMaxFolders), 2) << "f33's variable is dropped with f33";
    EXPECT_EQ(FolderOf(EntryAt(link.calc, kMaxFolders, 2)), "f32     ");
}

TEST(DirectoryTest, CutNoticeGivesTheStatusLineBack) {
    // A single folder that overflows by one variable is enough to bring up the notice.
    test::CalcRig rig(calc::GridMemory(1, kMaxFolderSlots));
    LinkContext& link = rig.program;
    rig.rig.Wait(1000).Keys("k");
    DirectoryCommand(link);
    EXPECT_EQ(SlotCount(link.calc, 1), kMaxFolderSlots);
    EXPECT_EQ(TrimRight(Cells(link, 55, kStatusRow, 25)), "   0 file      0 byte");
    // No event left means the notice did wait for the key and took it, rather than passing by
    // unseen.
    EXPECT_EQ(rig.rig.frontend.EventsLeft(), 0u);
    EXPECT_TRUE(HeapBalancedAfterFreeing(link));
}

// A listing played byte by byte, with SKIP_TI_RESET on: the answer to the request, then each
// entry packet behind its ACK, each followed by CONT, the last by EOT.
std::deque<test::ReplyPeer::Reply> Listing(const std::vector<Bytes>& entries) {
    using test::CalcHeader;
    // Each reply is keyed to the total number of bytes the PC has sent so far. For the first entry
    // that is 12 + 8 = 20 for its data packet and 24 for the CONT or EOT, for the second 32 and
    // 36. An empty list of entries yields the answer to the request and no EOT.
    std::deque<test::ReplyPeer::Reply> replies;
    size_t sent = 12;  // the request
    replies.push_back({sent, CalcHeader(link_command::kAck) +
                                 test::CalcDataPacket(link_command::kVar, {0, 0, 0, 0, 0x19, 0})});
    for (size_t i = 0; i < entries.size(); ++i) {
        sent += 8;  // ACK, CTS
        replies.push_back({sent, CalcHeader(link_command::kAck) +
                                     test::CalcDataPacket(link_command::kData, entries[i])});
        sent += 4;  // ACK
        const bool last = i + 1 == entries.size();
        replies.push_back({sent, CalcHeader(last ? link_command::kEot : link_command::kCont)});
    }
    return replies;
}

// Runs the directory code against scripted entries, so a test can send sequences and lengths of
// its own choosing. Play must be called before the command under test.
class PlayedListingTest : public ::testing::Test {
  protected:
    test::ReplyPeer& Play(const std::vector<Bytes>& entries) {
        // The script counts from the request, so the ready checks have to be left out; their bytes
        // would shift each of its counts.
        link.config.skip_ti_reset = true;
        // The factory makes one peer for each cable and hands over ownership; peer_ only points at
        // the last one made. It is set by the time ConnectPeers returns, which the return below
        // relies on.
        rig.ConnectPeers([this, replies = Listing(entries)] {
            auto peer = std::make_unique<test::ReplyPeer>(replies);
            peer_ = peer.get();
            return peer;
        });
        return *peer_;
    }
    // Declared before link, because members are initialised in this order and link refers into
    // rig.
    test::CalcRig rig;
    LinkContext& link = rig.program;

  private:
    test::ReplyPeer* peer_ = nullptr;
};

TEST_F(PlayedListingTest, VariableBeforeAnyFolderGoesIntoMain) {
    test::ReplyPeer& peer = Play({test::EntryData("orphan", 0x0B, 5),
                                  test::EntryData("work", 0x1F, 0), test::EntryData("x", 0x00, 1)});
    DirectoryCommand(link);
    EXPECT_TRUE(link.calc_dir_valid);
    ASSERT_EQ(FolderCount(link.calc), 2);
    // Nothing in the script names main: the folder is created for the orphan, and work becomes the
    // second folder.
    EXPECT_EQ(Name(EntryAt(link.calc, 0, 1)), "main    ");
    EXPECT_EQ(Name(EntryAt(link.calc, 1, 2)), "orphan  ");
    EXPECT_EQ(FolderOf(EntryAt(link.calc, 1, 2)), "main    ");
    EXPECT_EQ(Name(EntryAt(link.calc, 0, 2)), "work    ");
    EXPECT_EQ(FolderOf(EntryAt(link.calc, 2, 2)), "work    ");
    // That is 52 bytes: the request, then ACK, CTS and ACK for each of three entries, then the ACK
    // that answers EOT.
    EXPECT_EQ(peer.received.size(), 12u + 3 * 12 + 4) << "the listing ends with the PC's ACK";
    EXPECT_EQ(Bytes(peer.received.end() - 4, peer.received.end()), (Bytes{0x09, 0x56, 0, 0}));
}

TEST_F(PlayedListingTest, EntryTooShortIsUnexpectedData) {
    Play({test::EntryData("main", 0x1F, 0), Bytes(10, 0)});
    // Whole says only that what was read fits into the list. That the reading itself failed is
    // told by link_error, so a caller has to look at both.
    EXPECT_EQ(StoreListing(link.devices.heap, link.calc, ReadCalcDirectory(link)), ListingFit::Whole);
    EXPECT_EQ(link.cable.link_error, link_error::kUnexpectedData);
    EXPECT_EQ(FolderCount(link.calc), 1);
    EXPECT_TRUE(HeapBalancedAfterFreeing(link));
}

}  // namespace
}  // namespace kelmo

namespace kelmo {
namespace {

// The calculator panel of a TI-89 Titanium's directory: the title names the model, archived
// and locked variables are marked before their type, the rest read as a TI-92's lines.
TEST(FamilyDirectoryTest, ThePanelNamesTheModelAndMarksArchivedAndLockedVariables) {
    test::CalcRig rig(calc::DemoMemory(CalcModel::Ti89Titanium), CalcModel::Ti89Titanium);
    LinkContext& link = rig.program;
    // The title is on the row above topRow. Checking it before the command shows that the model's
    // name comes from the directory just read.
    EXPECT_EQ(test::RowText(link.host.text, link.calc.topRow - 1).find("<89Ti>"),
              std::string::npos);
    DirectoryCommand(link);
    ASSERT_TRUE(link.calc_dir_valid);
    EXPECT_NE(test::RowText(link.host.text, link.calc.topRow - 1).find("<89Ti>"),
              std::string::npos);
    const int games = FindFolder(link.calc, MakeVarName("games"));
    // FindFolder gives 0 when there is no such folder, and 0 would be the list of folders.
    ASSERT_NE(games, 0);
    OpenSlot(link, link.calc, games);
    // Slot 1, "..", is on topRow itself, so slot n is on topRow + n - 1. The cut to listColumn and
    // listWidth leaves out the frame and the other panel.
    const auto row = [&](int slot) {
        return test::RowText(link.host.text, link.calc.topRow + slot - 1, link.calc.listColumn,
                             link.calc.listWidth);
    };
    EXPECT_EQ(row(2), "tetris   *PGRM   4203");
    EXPECT_EQ(row(3), "snake     PGRM   1833");
    EXPECT_EQ(row(4), "mines    *PGRM   2653");
}

}  // namespace
}  // namespace kelmo
