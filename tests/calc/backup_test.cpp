/*
 * Tests calculator backups at three levels: the image encoding alone, a fetch from the virtual
 * calculator, and a send to it. Images go from EncodeImage over the link in blocks of up to 1024
 * bytes, and DecodeImage must accept exactly the whole and sound ones. The send tests start the
 * calculator with Other() and, when the image is a real one, take it from DemoMemory(), so
 * comparing the memory afterwards tells a replaced one from an untouched one. SendBackupAs plays a
 * PC with its own header habits or an early stop, while SendBackupData is the program's own
 * sender.
 */
#include <gtest/gtest.h>

#include "archive/backup.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "formats/bytes.h"
#include "link/packet.h"
#include "link/variable.h"
#include "tests/calc/calc_link.h"
#include "tests/rig/calc_rig.h"

namespace kelmo::calc {
namespace {

using test::CalcLink;

// The shapes of a backup send that the calculator takes, besides the program's own.
struct BackupSendOptions {
    bool name_in_headers = false;        // a name behind each header's type byte
    bool block_size_in_headers = false;  // each block's header gives its size instead of 0
    // SIZE_MAX sets no limit, so the end of the image stops the loop; a smaller number breaks the
    // transfer off after that many blocks, although the first header still announces the full
    // size.
    std::size_t blocks_to_send = SIZE_MAX;
    bool send_eot = true;
};

// The same layout serves the first header, with the size of the whole image, and the header ahead
// of each block, where the size is usually 0.
std::vector<uint8_t> BackupHeader(uint32_t size, bool with_name) {
    ByteWriter w;
    w.U32(size);
    w.U8(var_type::kBackup);
    if (with_name) w.ShortText("main\\backup");
    return std::move(w.bytes());
}

// A PC that sends a backup its own way, with the program's packet functions; false when the
// calculator did not answer as it should.
bool SendBackupAs(Link link, const std::vector<uint8_t>& image, const BackupSendOptions& options) {
    const auto send = [&](uint8_t command, const std::vector<uint8_t>& data) {
        return SendDataPacket(link, {command, data}, Progress::Hidden);
    };
    // The opening header is answered by an ACK alone; a CTS comes only after a block's header.
    if (!send(cmd::kVar, BackupHeader(static_cast<uint32_t>(image.size()), options.name_in_headers)) ||
        !ExpectHeader(link, cmd::kAck)) {
        return false;
    }
    std::size_t sent_blocks = 0;
    // An image of 2500 bytes goes out as 1024, 1024 and 452 bytes. One of exactly 2048 gives two
    // full blocks and no empty third.
    for (std::size_t at = 0; at < image.size() && sent_blocks < options.blocks_to_send;
         at += 1024, ++sent_blocks) {
        const std::size_t n = std::min<std::size_t>(1024, image.size() - at);
        const uint32_t size = options.block_size_in_headers ? static_cast<uint32_t>(n) : 0;
        const std::vector<uint8_t> block(image.begin() + static_cast<std::ptrdiff_t>(at),
                                         image.begin() + static_cast<std::ptrdiff_t>(at + n));
        // The short-circuit chain is the protocol order for one block: header out, ACK and CTS in,
        // ACK out, data out, ACK in. The first step that fails ends the send, so a refusal of the
        // data shows up at the last ExpectHeader, and no EOT follows it.
        if (!send(cmd::kVar, BackupHeader(size, options.name_in_headers)) ||
            !ExpectHeader(link, cmd::kAck) || !ExpectHeader(link, cmd::kCts) || !SendAck(link) ||
            !send(cmd::kData, block) || !ExpectHeader(link, cmd::kAck)) {
            return false;
        }
    }
    // Leaving out the EOT on purpose counts as success. When it is sent, the result only says that
    // it went out, since no answer is awaited.
    return !options.send_eot || SendHeader(link, cmd::kEot);
}

// The sizes of the blocks as the calculator sent them, 4 leading bytes included.
std::vector<std::size_t> BlockSizes(const FetchedBackup& backup) {
    std::vector<std::size_t> sizes;
    for (const BackupBlock& b : backup.blocks) sizes.push_back(b.data.size());
    return sizes;
}

// Tests rely on this layout: main comes first, so erasing the first folder removes it; zz comes
// last and is the one duplicated; and main\only is read back after a failed send. The empty zz
// also puts a folder without variables through the encoding.
CalcMemory Other() {
    CalcMemory m;
    m.rom_version = "9.99";
    m.folders = {{"main", {{"only", var_type::kString, StringData("other")}}}, {"zz", {}}};
    return m;
}

TEST(BackupImage, RoundTrip) {
    for (const CalcMemory& m : {DemoMemory(), Other(), CalcMemory{}, FullMemory()}) {
        const auto decoded = DecodeImage(EncodeImage(m));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, m);
    }
}

// One bit is flipped in each byte in turn, so no position may go unchecked by DecodeImage. The
// second loop tries every proper prefix, from the empty image to the one lacking only its last
// byte.
TEST(BackupImage, DamagedOrIncompleteImagesAreRefused) {
    const std::vector<uint8_t> image = EncodeImage(Other());
    for (std::size_t at = 0; at < image.size(); ++at) {
        std::vector<uint8_t> damaged = image;
        damaged[at] ^= 0x40;
        EXPECT_FALSE(DecodeImage(damaged).has_value()) << "byte " << at;
    }
    for (std::size_t n = 0; n < image.size(); ++n) {
        EXPECT_FALSE(DecodeImage({image.data(), n}).has_value()) << "first " << n << " bytes";
    }
}

// These images are not altered after encoding, so the refusal has to come from what the memory
// holds: no main folder, zz present twice, a name of nine characters, or 80000 bytes in two
// variables.
TEST(BackupImage, WholeButUnsoundMemoriesAreRefused) {
    CalcMemory no_main = Other();
    no_main.folders.erase(no_main.folders.begin());
    CalcMemory twice = Other();
    twice.folders.push_back(twice.folders.back());
    CalcMemory long_name = Other();
    long_name.folders[0].variables[0].name = "ninechars";
    CalcMemory too_full = Other();
    // The names become big0 and big1, so that a duplicate name cannot be the reason for the
    // refusal.
    for (int i = 0; i < 2; ++i) {
        too_full.folders[0].variables.push_back(
            {"big" + std::to_string(i), var_type::kExpr, std::vector<uint8_t>(40000)});
    }
    for (const CalcMemory& m : {no_main, twice, long_name, too_full}) {
        EXPECT_FALSE(DecodeImage(EncodeImage(m)).has_value());
    }
}

TEST(BackupGet, BlocksOf1024BehindFourBytesTheLastShorterThenEot) {
    CalcLink l(DemoMemory());
    FetchedBackup read;
    ASSERT_TRUE(FetchBackup(l.link(), read).ok()) << l.error();
    EXPECT_EQ(RomVersionText(read.version), "1.12");
    const std::vector<std::size_t> sizes = BlockSizes(read);
    // Stops the test before sizes.back() could run on an empty list, and makes sure the loop below
    // compares at least one full block of 4 + 1024 bytes.
    ASSERT_GE(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 1028u) << i;
    EXPECT_LT(sizes.back(), 1028u);
    // Equality with the bare image shows that BackupBytes joins the blocks without their 4 leading
    // bytes.
    EXPECT_EQ(BackupBytes(read), EncodeImage(DemoMemory()));
    EXPECT_TRUE(l.Rest().empty());
}

// A TI-92 sends EOT where the next block's header would come; the other ending, a header of
// size 0, is there for the PC's sake.
TEST(BackupGet, AnImageOfWholeBlocksEndsWithEotOrAHeaderOfSizeZero) {
    // 2048 is twice 1024, so no shorter block marks the end and the PC has to learn it from what
    // follows the second block.
    const CalcMemory m = kelmo::test::MemoryWithImageOf(2048);
    for (const bool empty_header : {false, true}) {
        CalcLink l(m, {.backup_ends_with_empty_header = empty_header});
        std::vector<std::string> from_calculator;
        l.calc().SetTrace([&](const std::string& line) {
            // rfind with position 0 tests for a prefix, which keeps only the calculator's lines.
            // The four characters from index 7 are the command name, padded with a blank as in
            // "VAR ".
            if (line.rfind("TI>", 0) == 0) from_calculator.push_back(line.substr(7, 4));
        });
        FetchedBackup read;
        ASSERT_TRUE(FetchBackup(l.link(), read).ok()) << l.error();
        EXPECT_EQ(BlockSizes(read), (std::vector<std::size_t>{1028, 1028})) << empty_header;
        EXPECT_EQ(BackupBytes(read), EncodeImage(m)) << empty_header;
        EXPECT_EQ(from_calculator.back(), empty_header ? "VAR " : "EOT ") << empty_header;
        EXPECT_TRUE(l.Rest().empty()) << empty_header;
    }
}

TEST(BackupSend, ReplacesTheMemoryWithWhatWasSent) {
    struct Case {
        const char* what;
        BackupSendOptions options;
    };
    const Case cases[] = {{"plain", {}},
                          {"names in headers", {.name_in_headers = true}},
                          {"block sizes in headers", {.block_size_in_headers = true}}};
    for (const Case& c : cases) {
        CalcLink l(Other());
        EXPECT_TRUE(SendBackupAs(l.link(), EncodeImage(DemoMemory()), c.options)) << c.what;
        EXPECT_TRUE(l.Rest().empty()) << c.what;  // the EOT is not answered
        EXPECT_EQ(l.calc().memory(), DemoMemory()) << c.what;
    }
}

TEST(BackupSend, RoundTripThroughTheLink) {
    CalcLink from(DemoMemory());
    FetchedBackup read;
    ASSERT_TRUE(FetchBackup(from.link(), read).ok()) << from.error();
    CalcLink to(Other());
    ASSERT_TRUE(SendBackupData(to.link(), BackupBytes(read)).ok()) << to.error();
    EXPECT_EQ(to.calc().memory(), DemoMemory());
    EXPECT_TRUE(ReadyCheck(to.link()));
}

// An image the calculator cannot take is refused where the PC awaits an answer, at the last
// block; one that never comes whole is dropped at its EOT. Either way the memory stays.
TEST(BackupSend, DamagedOrIncompleteLeavesTheMemoryAsItWas) {
    std::vector<uint8_t> damaged = EncodeImage(DemoMemory());
    damaged[damaged.size() / 2] ^= 1;
    const std::vector<uint8_t> whole = EncodeImage(DemoMemory());
    const std::vector<uint8_t> short_image(whole.begin(), whole.end() - 1);
    // refused marks the cases where the last block is not acknowledged. "cut short" is one of them
    // because its header announces the shortened size, so the image arrives complete by count and
    // fails on its content. With "no EOT" every block is acknowledged and the memory still stays,
    // so acknowledged blocks alone do not replace it.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        BackupSendOptions options;
        bool refused;
    };
    const Case cases[] = {{"damaged", damaged, {}, true},
                          {"one block missing", whole, {.blocks_to_send = 1}, false},
                          {"no EOT", whole, {.send_eot = false}, false},
                          {"cut short", short_image, {}, true},
                          {"foreign bytes", std::vector<uint8_t>(3000, 0x41), {}, true}};
    for (const Case& c : cases) {
        CalcLink l(Other());
        EXPECT_EQ(SendBackupAs(l.link(), c.image, c.options), !c.refused) << c.what;
        // Read before ReadyCheck, whose own exchange sets the error anew.
        EXPECT_EQ(l.error(), c.refused ? link_error::kUnexpectedData : link_error::kNone) << c.what;
        EXPECT_EQ(l.calc().memory(), Other()) << c.what;
        EXPECT_TRUE(ReadyCheck(l.link())) << c.what;
        CountedBlock data;
        EXPECT_TRUE(GetVariableData(l.link(), {0, var_type::kString, "main\\only"}, data)) << c.what;
    }
}

// The program's own send hears the refusal and says what it means.
TEST(BackupSend, ARefusalIsToldToThePc) {
    // 3000 foreign bytes leave kUnexpectedData behind when sent by SendBackupAs; here the refusal
    // becomes the outcome's text and the link error ends as kNone.
    CalcLink l(Other());
    const BackupOutcome outcome = SendBackupData(l.link(), std::vector<uint8_t>(3000, 0x41));
    EXPECT_EQ(outcome.problem, "backup refused by the calculator: its memory is unchanged");
    EXPECT_EQ(l.error(), link_error::kNone);
    EXPECT_EQ(l.calc().memory(), Other());
    EXPECT_TRUE(ReadyCheck(l.link()));
}

// The packets are written out singly because SendBackupAs announces the image's true size. Here 10
// bytes are announced and a block of 1024 follows, which must not be acknowledged.
TEST(BackupSend, MoreThanAnnouncedIsRefused) {
    CalcLink l(Other());
    const Link link = l.link();
    const std::vector<uint8_t> image = EncodeImage(DemoMemory());
    const std::vector<uint8_t> announce{10, 0, 0, 0, var_type::kBackup},
        block_header{0, 0, 0, 0, var_type::kBackup}, block(image.begin(), image.begin() + 1024);
    ASSERT_TRUE(SendDataPacket(link, {cmd::kVar, announce}, Progress::Hidden));
    ASSERT_TRUE(ExpectHeader(link, cmd::kAck));
    ASSERT_TRUE(SendDataPacket(link, {cmd::kVar, block_header}, Progress::Hidden));
    ASSERT_TRUE(ExpectHeader(link, cmd::kAck));
    ASSERT_TRUE(ExpectHeader(link, cmd::kCts));
    SendAck(link);
    SendDataPacket(link, {cmd::kData, block}, Progress::Hidden);
    EXPECT_FALSE(ExpectHeader(link, cmd::kAck));
    EXPECT_EQ(l.error(), link_error::kUnexpectedData);
    EXPECT_EQ(l.calc().memory(), Other());
}

}  // namespace
}  // namespace kelmo::calc
