/*
 * Tests the packet layer of the link: reading headers and data packets, sending packets, and the
 * progress bar drawn meanwhile. The fixture connects scripted peers that send given bytes and
 * record what they receive. Most tests script the peer, make one call, then look at link_error, at
 * the bytes left on the line and at the heap totals. These show how far a failed call had read and
 * whether it gave its block back.
 */
#include "link/packet.h"

#include <gtest/gtest.h>

#include <memory>

#include "archive/link_context.h"
#include "tests/link/reply_peer.h"
#include "tests/rig/calc_rig.h"
#include "ui/progress_bar.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using test::Bytes;
using test::operator+;
using test::CalcDataPacket;
using test::CalcHeader;
using test::kCom1;
using test::kLpt1;

std::string CableName(uint8_t port) {
    return std::string(PortNames[port]);
}

// The program's link to a far end that answers by count (see ReplyPeer).
class PacketTest : public ::testing::Test {
  protected:
    test::ReplyPeer& Script(std::deque<test::ReplyPeer::Reply> replies) {
        // The factory runs once for each cable, so replies is captured by value and each peer gets
        // a full copy. The peers belong to the rig's side; the vector only points at them, and a
        // test that calls Script again clears it first to drop the old pointers.
        rig.ConnectPeers([this, replies] {
            auto peer = std::make_unique<test::ReplyPeer>(replies);
            peers.push_back(peer.get());
            return peer;
        });
        return *peers.back();  // LPT1's, made after COM1's
    }
    // A reply due at 0 bytes goes out before the PC has sent anything.
    test::ReplyPeer& Sends(const Bytes& bytes) { return Script({{0, bytes}}); }
    uint16_t Error() const { return link.cable.link_error; }
    // Allocated minus freed, so a block that was taken and given back within a call leaves no
    // trace here, while malloc_total alone would still show it.
    int32_t HeapInUse() const {
        return link.devices.heap.malloc_total - link.devices.heap.mfree_total;
    }
    // The progress bar's cells: '#' full, ':' track, ' ' blank; and whether all are 7Fh.
    std::string Bar() const {
        std::string cells;
        for (int x = kProgressColumn; x < kProgressColumn + kProgressWidth; ++x) {
            const uint8_t ch = link.host.text.At(x, kStatusRow).ch;
            // Any unexpected character becomes '?', so a cell that is wrongly drawn cannot pass
            // for a full, track or blank one.
            cells += ch == 0xDB ? '#' : ch == 0xB1 ? ':' : ch == ' ' ? ' ' : '?';
        }
        return cells;
    }
    bool BarInItsColours() const {
        for (int x = kProgressColumn; x < kProgressColumn + kProgressWidth; ++x) {
            if (link.host.text.At(x, kStatusRow).attr != 0x7F) return false;
        }
        return true;
    }
    std::string Status() const { return TrimRight(test::RowText(link.host.text, kStatusRow)); }

    test::CalcRig rig;
    LinkContext& link = rig.program;
    std::vector<test::ReplyPeer*> peers;
};

// The bar expected with n full cells and track for the rest. n must not exceed kProgressWidth, as
// the subtraction is unsigned and would wrap to a huge length.
std::string Filled(size_t n) {
    return std::string(n, '#') + std::string(kProgressWidth - n, ':');
}

TEST(LinkErrorTextTest, EveryCode) {
    const char* expected[] = {
        "",           "ESC pressed",     "time out",    "TI92 not ready",
        "bad checksum", "unexpected data", "wrong model", ""};
    // Code 0, no error, and code 7, one past the last error, both give an empty text.
    for (uint16_t code = 0; code < 8; ++code) {
        EXPECT_EQ(LinkErrorText(code), expected[code]) << "code " << code;
        // Keeps each text to 16 characters; the longest at present, "unexpected data", has 15.
        EXPECT_LE(LinkErrorText(code).size(), 16u);
    }
}

TEST_F(PacketTest, GetHeaderJudgesMachineIdAndBusyAck) {
    struct Case {
        Bytes bytes;
        uint16_t error;
        uint8_t command;
    };
    // The fourth byte, the high length byte, marks an ACK as busy when it is not zero. The command
    // is returned in that case too, with kNotReady as the error.
    const Case cases[] = {
        {{0x89, 0x56, 0x00, 0x00}, 0, 0x56},
        {{0x89, 0x56, 0x00, 0x01}, link_error::kNotReady, 0x56},
        {{0x89, 0x56, 0xFF, 0x00}, 0, 0x56},  // the low length byte is not looked at
        {{0x89, 0x09, 0xFF, 0xFF}, 0, 0x09},  // only an ACK can be busy
        {{0x89, 0x92, 0x00, 0x00}, 0, 0x92},
        {{0x09, 0x56, 0x00, 0x00}, link_error::kUnexpectedData, 0},
    };
    for (const Case& c : cases) {
        peers.clear();
        Sends(c.bytes);
        const uint8_t command = GetHeader(link);
        const std::string label = "header " + std::to_string(c.bytes[0]) + " " +
                                  std::to_string(c.bytes[1]) + " " + std::to_string(c.bytes[3]);
        EXPECT_EQ(Error(), c.error) << label;
        // After a wrong machine id no command has been read, so the returned value means nothing
        // and is not compared.
        if (c.error != link_error::kUnexpectedData) {
            EXPECT_EQ(command, c.command) << label;
        }
    }
}

TEST_F(PacketTest, WrongMachineIdLeavesTheRestOfTheHeaderUnread) {
    Sends({0x98, 0x56, 0x00, 0x00});
    EXPECT_FALSE(ExpectHeader(link, link_command::kAck));
    EXPECT_EQ(Error(), link_error::kUnexpectedData);
    // Just the first byte was taken, so the next read yields the second byte of the rejected
    // header.
    EXPECT_EQ(GetByte(link, link.cable), 0x56);
}

TEST_F(PacketTest, ExpectHeaderTakesAnyOtherCommandAsUnexpectedData) {
    Sends(CalcHeader(link_command::kEot) + CalcHeader(link_command::kAck));
    EXPECT_FALSE(ExpectHeader(link, link_command::kAck));
    EXPECT_EQ(Error(), link_error::kUnexpectedData);
    // The unwanted EOT was read with all four bytes, so the following header is found intact and
    // the earlier error does not spoil the new call.
    EXPECT_TRUE(ExpectHeader(link, link_command::kAck));
}

TEST_F(PacketTest, DataPacketOfLengthZeroHasNoBlockAndNoChecksum) {
    Sends(CalcHeader(link_command::kData) + CalcHeader(link_command::kAck));
    const HeapTotals before = link.devices.heap;
    Packet packet;
    // A value that must be overwritten, so that the 0 below comes from the packet and not from a
    // fresh object.
    packet.length = 99;
    // The bar is requested on purpose: its position is a division by the packet's length, which
    // must not be carried out for length 0.
    ASSERT_TRUE(GetDataPacket(link, packet, Progress::Shown, ChecksumCheck::Verify));
    EXPECT_EQ(packet.command, link_command::kData);
    EXPECT_EQ(packet.length, 0);
    EXPECT_TRUE(packet.data.empty());
    EXPECT_EQ(link.devices.heap.malloc_total, before.malloc_total);
    EXPECT_TRUE(ExpectHeader(link, link_command::kAck)) << "the next bytes are the next header";
}

TEST_F(PacketTest, DataPacketArrivesWithItsCommandAndBlock) {
    const Bytes data{1, 2, 3, 0xFF};
    Sends(CalcDataPacket(link_command::kVar, data));
    const int32_t allocated = link.devices.heap.malloc_total;
    Packet packet;
    ASSERT_TRUE(GetDataPacket(link, packet, Progress::Hidden, ChecksumCheck::Verify));
    EXPECT_EQ(packet.command, link_command::kVar);
    EXPECT_EQ(packet.length, 4);
    EXPECT_EQ(Bytes(packet.data.bytes().begin(), packet.data.bytes().end()), data);
    // The block has exactly the size of the data; neither header nor checksum gets space in it.
    EXPECT_EQ(link.devices.heap.malloc_total, allocated + 4);
}

TEST_F(PacketTest, BlockIsFreedOnEveryError) {
    Bytes bad_sum = CalcDataPacket(link_command::kData, {5, 6, 7});
    // The sum of 5, 6 and 7 is 12h, sent as 12 00. Flipping a bit in the last byte damages its
    // high half, so a check of the low byte alone would not notice.
    bad_sum.back() ^= 1;
    const Bytes whole = CalcDataPacket(link_command::kData, {5, 6, 7});
    struct Case {
        const char* what;
        Bytes bytes;
        ChecksumCheck check;
        uint16_t error;
    };
    // The whole packet has 4 + 3 + 2 = 9 bytes. Cut at 5 it ends after the first data byte, and
    // without its last byte it ends inside the checksum, when the block is already filled.
    const Case cases[] = {
        {"bad checksum", bad_sum, ChecksumCheck::Verify, link_error::kBadChecksum},
        {"cut in the data", Bytes(whole.begin(), whole.begin() + 5), ChecksumCheck::Verify,
         link_error::kTimeOut},
        {"cut in the checksum", Bytes(whole.begin(), whole.end() - 1), ChecksumCheck::Verify,
         link_error::kTimeOut},
        {"wrong machine id", Bytes{0x88, 0x15, 3, 0}, ChecksumCheck::Verify,
         link_error::kUnexpectedData},
    };
    for (const Case& c : cases) {
        peers.clear();
        Sends(c.bytes);
        const int32_t in_use = HeapInUse();
        Packet packet;
        // Marks that a failed call has to leave in place: the packet is filled in only once
        // everything has been received and accepted.
        packet.command = 0x11;
        packet.length = 77;
        EXPECT_FALSE(GetDataPacket(link, packet, Progress::Shown, c.check)) << c.what;
        EXPECT_EQ(Error(), c.error) << c.what;
        EXPECT_EQ(packet.command, 0x11) << c.what;
        EXPECT_EQ(packet.length, 77) << c.what;
        EXPECT_TRUE(packet.data.empty()) << c.what;
        EXPECT_EQ(HeapInUse(), in_use) << c.what;
        EXPECT_EQ(Bar(), std::string(kProgressWidth, ' ')) << c.what << ": the bar is cleared";
    }
}

TEST_F(PacketTest, UnverifiedChecksumIsReadButNotJudged) {
    Bytes bytes = CalcDataPacket(link_command::kData, {5, 6, 7});
    bytes.back() ^= 1;
    Sends(bytes + CalcHeader(link_command::kEot));
    Packet packet;
    ASSERT_TRUE(GetDataPacket(link, packet, Progress::Hidden, ChecksumCheck::Ignore));
    EXPECT_EQ(packet.length, 3);
    // The next header is found where it should be, so both checksum bytes were taken off the line
    // even though their value did not matter.
    EXPECT_TRUE(ExpectHeader(link, link_command::kEot));
}

TEST_F(PacketTest, ProgressBarWhileReceiving) {
    struct Case {
        uint16_t length;
        size_t filled_at_last_byte;
    };
    // q = 40 * i div length reaches 40 * (length - 1) div length at the last byte, and the
    // cells 40 to 40 + q are full.
    for (const Case c : {Case{1, 0}, Case{20, 39}, Case{40, 40}, Case{300, 40}}) {
        peers.clear();
        // Blanks the row, so that nothing drawn in the previous round can be taken for this
        // round's bar.
        WriteStatusLine(link, kStatusRow, "");
        test::ReplyPeer& peer = Sends(CalcDataPacket(link_command::kData, Bytes(c.length, 0x42)));
        std::string at_last_byte;
        // The checksum's first byte is taken only after the last data byte was drawn.
        peer.watch = [&] {
            // Header and data are 4 + length bytes, so one more taken is the first checksum byte.
            // The bar has to be captured here because it is gone once GetDataPacket returns.
            if (peer.taken == 4u + c.length + 1u) at_last_byte = Bar();
        };
        Packet packet;
        ASSERT_TRUE(GetDataPacket(link, packet, Progress::Shown, ChecksumCheck::Verify)) << "length " << c.length;
        EXPECT_EQ(at_last_byte, Filled(c.filled_at_last_byte)) << "length " << c.length;
        EXPECT_EQ(Bar(), std::string(kProgressWidth, ' ')) << "length " << c.length;
        EXPECT_TRUE(BarInItsColours()) << "length " << c.length;
    }
}

TEST_F(PacketTest, DirectoryRequestOnBothCables) {
    for (const uint8_t port : {kCom1, kLpt1}) {
        peers.clear();
        Script({});
        rig.Use(port);
        ASSERT_TRUE(SendDataPacket(link, DirectoryRequest, Progress::Hidden)) << CableName(port);
        GetByte(link, link.cable);  // waits until the last byte has left the UART
        // COM1's peer is made first, so it is peers[0]. The 12 bytes are machine id, command,
        // length 6 low byte first, six data bytes, and their sum 0019h, also low byte first.
        const Bytes sent = port == kCom1 ? peers[0]->received : peers[1]->received;
        EXPECT_EQ(sent,
                  (Bytes{0x09, 0xA2, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00, 0x19, 0x00}))
            << CableName(port);
    }
}

TEST_F(PacketTest, BackupRequestData) {
    // The length is given because the text starts with zeros, which would otherwise end it at
    // once. It is 4 zeros, 1Dh, 0Bh and a name of 11 characters, 17 in all; 0Bh is the length of
    // that name.
    const std::string_view expected("\0\0\0\0\x1D\x0Bmain\\backup", 17);
    EXPECT_EQ(BackupRequest.command, link_command::kReq);
    EXPECT_EQ(std::string(BackupRequest.data.begin(), BackupRequest.data.end()), expected);
}

TEST_F(PacketTest, PacketsWithoutDataOrTooLongAreNotSent) {
    // 10000h is the first length that the header's two length bytes cannot hold; it would be sent
    // as 0.
    const std::vector<uint8_t> too_long(0x10000, 1);
    for (const OutgoingPacket p :
         {OutgoingPacket{link_command::kData, {}}, OutgoingPacket{link_command::kData, too_long}}) {
        peers.clear();
        test::ReplyPeer& peer = Script({});
        EXPECT_FALSE(SendDataPacket(link, p, Progress::Shown)) << "length " << p.data.size();
        EXPECT_EQ(Error(), link_error::kUnexpectedData) << "length " << p.data.size();
        // The refusal has to come before the first byte, or the calculator would be left waiting
        // for the rest of a packet.
        EXPECT_TRUE(peer.received.empty()) << "length " << p.data.size();
    }
}

TEST_F(PacketTest, ProgressBarWhileSending) {
    test::ReplyPeer& peer = Script({});
    const Bytes data(40, 7);
    std::string at_checksum;
    peer.watch = [&] {
        // 4 header bytes, 40 data bytes and one more: the first checksum byte has arrived, so the
        // bar has been drawn for the last data byte and is not yet cleared.
        if (peer.received.size() == 4 + data.size() + 1) at_checksum = Bar();
    };
    ASSERT_TRUE(SendDataPacket(link, {link_command::kData, data}, Progress::Shown));
    EXPECT_EQ(at_checksum, Filled(40));
    EXPECT_EQ(Bar(), std::string(kProgressWidth, ' '));
    EXPECT_EQ(peer.received.back(), 0x01) << "sum 0118h, high byte last";
}

TEST_F(PacketTest, SendStopsAtTheFirstByteThatFails) {
    rig.ConnectPeers([] { return nullptr; });  // the calculator is switched off
    const uint64_t start = BiosTicksAt(rig.rig.clock.Now());
    EXPECT_FALSE(SendDataPacket(link, DirectoryRequest, Progress::Shown));
    EXPECT_EQ(Error(), link_error::kTimeOut);
    // The request has 12 bytes, so carrying on after the first failure would keep the user waiting
    // up to twelve times as long.
    EXPECT_EQ(BiosTicksAt(rig.rig.clock.Now()) - start, kLinkTimeoutTicks)
        << "one time-out, not one for each byte";
}

}  // namespace
}  // namespace kelmo
