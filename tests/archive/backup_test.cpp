/*
 * Runs backups in both directions between the program and a virtual calculator, and compares the
 * result with the image that calc::EncodeImage makes of a memory. BackupScenario owns the
 * calculator, the fetched blocks and a log filled by the link trace, so a test starts a transfer
 * and then reads the log. Blocks fetched before an error stay with the caller and count in the
 * heap totals until they are cleared. Tests that inject faults finish with ExpectUsable, which
 * removes the faults and resets the line before it asks the calculator for an answer. The header
 * test swaps the calculator for scripted replies.
 */
#include "archive/backup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/variable.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "tests/link/reply_peer.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using calc::CalcMemory;
using Data = std::vector<uint8_t>;

// More than 255 blocks: no calculator holds this much, but nothing stops one from sending it.
CalcMemory OversizedMemory() {
    CalcMemory m;
    // Five variables of 60,000 bytes make 300,000, past the 255 * 1,024 = 261,120 bytes that the
    // block table can take; four would stop at 240,000.
    for (int i = 0; i < 5; ++i) {
        m.folders[0].variables.push_back(
            {"big" + std::to_string(i), var_type::kExpr, Data(60000, static_cast<uint8_t>(i))});
    }
    return m;
}

// The image of a memory, `n` bytes long: what the calculator takes as a backup.
Data ImageOf(size_t n) {
    return calc::EncodeImage(test::MemoryWithImageOf(n));
}

// The calculator on LPT1, its view of the PC's packets, the windows' rows as they stood
// whenever the PC sent a packet (with the screen at the last of them), and the heap totals
// checked at the end.
class BackupScenario {
  public:
    // The trace keeps a pointer to this scenario, so the object must stay where it was built. The
    // heap total is taken right after the rig is made, before a test can fetch a block.
    explicit BackupScenario(CalcMemory memory = calc::DemoMemory(), uint8_t port = test::kLpt1)
        : rig(std::move(memory)), held(Held()) {
        rig.Use(port);
        rig.Calculator().SetTrace([this](const std::string& line) {
            if (line.rfind("PC>", 0) != 0) return;
            // A trace line reads like "PC> 09 VAR": the command starts at column 7 and fills up to
            // four characters, so "VAR " and "ACK " lose their padding here.
            packets.push_back(TrimRight(line.substr(7, 4)));
            const TextPage& page = rig.program.host.text;
            std::string rows;
            for (int row = 11; row <= 13; ++row) {
                rows += TrimRight(test::RowText(page, row, left, width)) + "|";
            }
            // Equal neighbours are dropped, so the list holds one entry for each change however
            // many packets went out in between. A change that is overwritten before the PC's next
            // packet is not seen.
            if (shown.empty() || shown.back() != rows) shown.push_back(rows);
            // A copy is kept because the window is closed again by the time the command returns.
            last_screen = page;
        });
    }
    ~BackupScenario() {
        // Members are destroyed after this body, so blocks still held here would count as a
        // difference in the totals.
        backup.blocks.clear();
        EXPECT_EQ(Held(), held) << "heap totals";
    }
    // What the counted blocks hold now: the lists' own records, and any backup blocks.
    int32_t Held() const {
        return rig.program.devices.heap.malloc_total - rig.program.devices.heap.mfree_total;
    }
    LinkContext& link() { return rig.program; }
    calc::VirtualTi92& calculator() { return rig.Calculator(); }

    // The next command finds the calculator answering as usual.
    void ExpectUsable() {
        // The faults go first: a cut or silent calculator could not answer the ready check. The
        // last check then finds bytes that an interrupted transfer left waiting, which the next
        // command would take for its own answer.
        calculator().faults() = {};
        ResetLines(link(), link().cable);
        EXPECT_TRUE(ReadyCheck(link())) << LinkErrorText(link().cable.link_error);
        EXPECT_EQ(calculator().NextByteTime(), kNever) << "nothing left on the line";
    }

    test::CalcRig rig;
    // Initialized from the rig's heap, so it must stay declared after the rig.
    const int32_t held;
    FetchedBackup backup;
    std::vector<std::string> packets;
    int left = 26, width = 28;       // the window's interior, columns
    std::vector<std::string> shown;  // each change of the window's rows 11 to 13
    TextPage last_screen;
};

// An image that is a multiple of 1,024 bytes has no short block to mark its end: 2,048 bytes fill
// two blocks exactly, and the end shows only in what follows them. Both endings must give the same
// bytes, without an extra empty block's worth of data.
TEST(GetBackupTest, TheBlocksHoldTheCalculatorsImageWhicheverWayItEnds) {
    struct Case {
        const char* what;
        CalcMemory memory;
        bool ends_with_empty_header;
    };
    const Case cases[] = {
        {"a short last block, then EOT", calc::DemoMemory(), false},
        {"whole blocks, then a header of size 0", test::MemoryWithImageOf(2048), true},
        {"whole blocks, then EOT for the next header", test::MemoryWithImageOf(2048), false},
    };
    for (const Case& c : cases) {
        BackupScenario s(c.memory, test::kCom1);
        s.calculator().faults().backup_ends_with_empty_header = c.ends_with_empty_header;
        const BackupOutcome outcome = GetBackup(s.link(), s.backup);
        ASSERT_TRUE(outcome.ok()) << c.what << ": " << outcome.problem;
        // BackupBytes leaves out the four leading bytes that each block carries, since the result
        // equals the bare image.
        EXPECT_EQ(BackupBytes(s.backup), calc::EncodeImage(c.memory)) << c.what;
        EXPECT_EQ(RomVersionText(s.backup.version), "1.12") << c.what;
        EXPECT_EQ(s.backup.version, (RomVersion{'1', '.', '1', '2', 0, 0, 0, 0})) << c.what;
        // The last block is left out of the check, as it may be short. The others hold 4 leading
        // bytes and 1,024 of the image, 1,028 together.
        for (size_t i = 0; i + 1 < s.backup.blocks.size(); ++i) {
            EXPECT_EQ(s.backup.blocks[i].length, 1028) << c.what << " block " << i;
        }
        EXPECT_EQ(s.packets.front(), "REQ") << c.what;
        s.ExpectUsable();
    }
}

// The total counts the four leading bytes of each block: 2,500 image bytes come as 1,028 + 1,028 +
// 456 = 2,512. The first entry is blank because the request leaves before the calculator has told
// its version.
TEST(GetBackupTest, TheWindowShowsTheRomVersionAndTheRunningTotalOfBlockBytes) {
    BackupScenario s(test::MemoryWithImageOf(2500));  // blocks of 1028, 1028 and 456 bytes
    const std::string before = test::ScreenText(s.rig.program.host.text);
    ASSERT_TRUE(GetBackup(s.link(), s.backup).ok());
    const std::vector<std::string> expected{
        "|||",
        "| ROM 1.12||",
        "| ROM 1.12     1,028 bytes||",
        "| ROM 1.12     2,056 bytes||",
        "| ROM 1.12     2,512 bytes||",
    };
    EXPECT_EQ(s.shown, expected);
    test::ExpectScreen(s.last_screen, "archive_retrieving_backup");
    EXPECT_EQ(test::ScreenText(s.rig.program.host.text), before) << "the window is closed";
}

// A calculator played byte by byte: its first header is `header`, then one block of
// `block_length` bytes and EOT.
TEST(GetBackupTest, HeadersAreTakenAsTheirBytesSayAndUnsoundOnesRefused) {
    using test::Bytes;
    using test::CalcDataPacket;
    using test::CalcHeader;
    using test::operator+;
    struct Case {
        const char* what;
        Bytes header;
        size_t block_length;
        std::string problem;
        std::string version;
    };
    // The first four bytes are the size, the sixth is the length of the name. A length of 9 with
    // two characters present gives "R2", and ten characters are cut to the eight that a version
    // holds. A block needs at least its 4 leading bytes and may have at most 1,028, so 3 and 1,029
    // fail while 7 passes.
    const Case cases[] = {
        {"no name", {3, 0, 0, 0, 0x1D}, 7, "", ""},
        {"a size alone", {3, 0, 0, 0}, 7, "", ""},
        {"a name cut short", {3, 0, 0, 0, 0x1D, 9, 'R', '2'}, 7, "", "R2"},
        {"a name longer than 8",
         {3, 0, 0, 0, 0x1D, 10, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
         7,
         "",
         "abcdefgh"},
        {"too short for a size", {3, 0, 0}, 7, "unexpected data", ""},
        {"a block without its leading bytes", {3, 0, 0, 0, 0x1D}, 3, "unexpected data", ""},
        {"a block longer than asked for", {3, 0, 0, 0, 0x1D}, 1029, "unexpected data", ""},
    };
    // Lengths of the PC's packets: the replies are set at 23 bytes for the request, 31 after two
    // more packets of 4 bytes, and 35 after a third.
    constexpr size_t kRequest = 23, kHeader = 4;
    for (const Case& c : cases) {
        test::CalcRig rig;
        rig.ConnectPeers([&]() -> std::unique_ptr<LinkPeer> {
            return std::make_unique<test::ReplyPeer>(std::deque<test::ReplyPeer::Reply>{
                {kRequest,
                 CalcHeader(link_command::kAck) + CalcDataPacket(link_command::kVar, c.header)},
                {kRequest + 2 * kHeader,
                 CalcHeader(link_command::kAck) +
                     CalcDataPacket(link_command::kData, Bytes(c.block_length, 0x33))},
                {kRequest + 3 * kHeader, CalcHeader(link_command::kEot)},
            });
        });
        // Declared after the rig so that its blocks are released while the rig's heap still
        // exists.
        FetchedBackup backup;
        EXPECT_EQ(FetchBackup(rig.program, backup).problem, c.problem) << c.what;
        EXPECT_EQ(RomVersionText(backup.version), c.version) << c.what;
        // A refused block is not kept, so the table is empty after each refusal.
        EXPECT_EQ(backup.blocks.size(), c.problem.empty() ? 1u : 0u) << c.what;
    }
}

// The fetch stops with 255 blocks in the table, and they stay there although the outcome is a
// failure. The caller has to clear them.
TEST(GetBackupTest, MoreThan255BlocksAreRefusedWithTheTableFull) {
    BackupScenario s(OversizedMemory(), test::kCom1);
    const BackupOutcome outcome = GetBackup(s.link(), s.backup);
    EXPECT_EQ(outcome.problem, "backup larger than 255 blocks");
    EXPECT_EQ(s.backup.blocks.size(), kMaxBackupBlocks);
    s.backup.blocks.clear();
    s.ExpectUsable();
}

TEST(GetBackupTest, ALinkErrorHalfWayEndsTheFetchAndKeepsTheBlocksForTheCaller) {
    struct Case {
        const char* what;
        calc::Faults faults;
        std::string problem;
        size_t blocks;
    };
    // Only complete blocks are kept. Two full blocks carry 2,056 bytes, so a cut at 2,200 falls in
    // the third and leaves two, while a cut at 600 falls in the first and leaves none.
    const Case cases[] = {
        {"no answer to the request", {.cut_after_bytes = 2}, "time out", 0},
        {"the first header cut short", {.cut_after_bytes = 10}, "time out", 0},
        {"the first block cut short", {.cut_after_bytes = 600}, "time out", 0},
        {"the third block cut short", {.cut_after_bytes = 2200}, "time out", 2},
        {"a damaged header", {.bad_checksums = 1}, "bad checksum", 0},
        {"a wrong machine id", {.wrong_ids = 3}, "unexpected data", 0},
    };
    for (const Case& c : cases) {
        BackupScenario s;
        s.calculator().faults() = c.faults;
        const BackupOutcome outcome = GetBackup(s.link(), s.backup);
        EXPECT_EQ(outcome.problem, c.problem) << c.what;
        EXPECT_EQ(s.backup.blocks.size(), c.blocks) << c.what;
        s.backup.blocks.clear();
        s.ExpectUsable();
    }
}

TEST(SendBackupTest, A2500ByteBackupGoesAsThreeBlocksShownAt41_82And100Percent) {
    BackupScenario s(calc::CalcMemory{});
    s.left = 28;
    s.width = 24;
    const Data data = ImageOf(2500);
    const std::string before = test::ScreenText(s.rig.program.host.text);
    ASSERT_TRUE(SendBackupShown(s.link(), "1.12", data).ok());
    // One VAR announces the backup, then each block takes VAR, ACK and DATA, and EOT closes: 1 + 3
    // * 3 + 1 = 11 packets. The EOT is also what lets the trace see the row with 100%.
    const std::vector<std::string> packets{"VAR",  "VAR", "ACK", "DATA", "VAR", "ACK",
                                           "DATA", "VAR", "ACK", "DATA", "EOT"};
    EXPECT_EQ(s.packets, packets);
    const std::vector<std::string> expected{
        "        ROM 1.12|||",
        "        ROM 1.12|   1024 /   2500 bytes|          41%|",
        "        ROM 1.12|   2048 /   2500 bytes|          82%|",
        "        ROM 1.12|   2500 /   2500 bytes|         100%|",
    };
    EXPECT_EQ(s.shown, expected);
    test::ExpectScreen(s.last_screen, "archive_sending_backup");
    EXPECT_EQ(test::ScreenText(s.rig.program.host.text), before) << "the window is closed";
    s.ExpectUsable();
}

TEST(SendBackupTest, HeadersAnnounceTheWholeLengthThenSizeZeroForEachBlock) {
    CalcMemory smallest;
    smallest.folders[0].variables.push_back({"pad", var_type::kExpr, {}});
    // 1,024 is exactly one block and must not bring an empty second one; 3,073 is three blocks and
    // one byte, so it needs a fourth.
    for (const size_t length : {calc::EncodeImage(smallest).size(), size_t{1024}, size_t{3073}}) {
        test::CalcRig rig(calc::CalcMemory{});
        std::vector<std::string> vars;
        rig.Calculator().SetTrace([&](const std::string& line) {
            // The packet's data starts at column 23 of the trace line; five bytes in hex with
            // their spaces take 14 characters.
            if (line.rfind("PC> 09 VAR", 0) == 0) vars.push_back(line.substr(23, 14));
        });
        const Data data = ImageOf(length);
        ASSERT_TRUE(SendBackupData(rig.program, data).ok()) << length;
        const auto announced = static_cast<uint32_t>(length);
        char first[16];
        // The length goes out low byte first: 3,073 is 0C01h and gives "01 0C 00 00 1D".
        std::snprintf(first, sizeof first, "%02X %02X %02X %02X 1D", announced & 0xFF,
                      announced >> 8 & 0xFF, announced >> 16 & 0xFF, announced >> 24);
        std::vector<std::string> expected{first};
        // Rounds up to whole blocks: (3073 + 1023) / 1024 = 4, so five headers with the
        // announcement. The resize keeps the first and fills the rest with size zero.
        expected.resize(1 + (length + 1023) / 1024, "00 00 00 00 1D");
        EXPECT_EQ(vars, expected) << length;
    }
}

TEST(SendBackupTest, NoBytesOrMoreThan255BlocksAreRefusedBeforeAnythingGoesOut) {
    // One byte over the limit is the smallest length that must be refused.
    const Data none, too_many(kMaxBackupBytes + 1, 0);
    for (const Data* data : {&none, &too_many}) {
        BackupScenario s;
        const BackupOutcome outcome = SendBackupData(s.link(), *data);
        EXPECT_EQ(outcome.problem,
                  data->empty() ? "no backup bytes to send" : "backup larger than 255 blocks");
        EXPECT_TRUE(s.packets.empty());
        // The refusal comes from the length alone, so the link's own error stays unset.
        EXPECT_EQ(s.link().cable.link_error, link_error::kNone);
    }
}

TEST(SendBackupTest, ABackupFetchedThenSentBackRestoresWhatTheCalculatorHeld) {
    BackupScenario s(calc::DemoMemory(), test::kCom1);
    ASSERT_TRUE(GetBackup(s.link(), s.backup).ok());
    // Declared after the scenario, so its counted data is released before the scenario compares
    // the heap totals.
    VarEntry extra;
    extra.folder = MakeVarName("main");
    extra.name = MakeVarName("extra");
    extra.type = var_type::kString;
    extra.data = CountedBlock(s.rig.program.devices.heap, calc::StringData("changed"));
    // The size leaves out the four leading bytes of the data.
    extra.size = static_cast<int32_t>(extra.data.size() - 4);
    ASSERT_TRUE(SendVariable(s.link(), extra));
    // Without this difference the final comparison would pass even if the backup restored nothing.
    ASSERT_NE(s.calculator().memory(), calc::DemoMemory());
    ASSERT_TRUE(SendBackupShown(s.link(), "1.12", BackupBytes(s.backup)).ok());
    s.ExpectUsable();  // and the EOT has passed the serial line
    EXPECT_EQ(s.calculator().memory(), calc::DemoMemory());
}

TEST(SendBackupTest, ALinkErrorHalfWayLeavesTheCalculatorUsable) {
    struct Case {
        const char* what;
        calc::Faults faults;
        std::string problem;
    };
    const Case cases[] = {
        {"no answer to the announcement", {.silent = true}, "time out"},
        {"no CTS for the first block", {.cut_after_bytes = 4}, "time out"},
        {"no answer to the second block", {.cut_after_bytes = 12}, "time out"},
        {"a wrong machine id in the first answer", {.wrong_ids = 1}, "unexpected data"},
    };
    for (const Case& c : cases) {
        BackupScenario s(calc::CalcMemory{});
        s.calculator().faults() = c.faults;
        const Data image = calc::EncodeImage(calc::DemoMemory());
        EXPECT_EQ(SendBackupShown(s.link(), "1.12", image).problem, c.problem) << c.what;
        s.ExpectUsable();
        // A backup that breaks off must not be applied in part; starting from an empty memory
        // makes any leftover visible.
        EXPECT_EQ(s.calculator().memory(), calc::CalcMemory{}) << c.what;
    }
}

}  // namespace
}  // namespace kelmo
