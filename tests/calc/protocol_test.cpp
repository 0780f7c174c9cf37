/*
 * Runs the program's own link code against the virtual calculator through a CalcLink and checks
 * both what arrives and what the calculator's memory holds afterwards. Most tests use a fixture
 * with a fresh small memory, and its helpers move single packets or whole variables over the link.
 * Many tests end by checking that Rest() is empty, which shows that the calculator sent nothing
 * beyond what the exchange read. The last two tests need no link and check the demo memory and the
 * layout of text data.
 */
#include "calc/protocol.h"

#include <gtest/gtest.h>

#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "capture/screen_capture.h"
#include "formats/bytes.h"
#include "link/directory.h"
#include "link/packet.h"
#include "link/variable.h"
#include "tests/calc/calc_link.h"

namespace kelmo::calc {
namespace {

using test::CalcLink;
using test::ListedEntry;

const std::vector<uint8_t> kAck = {0x89, 0x56, 0x00, 0x00};
// Laid out as a variable header: four size bytes, the type 19h and a name length of 0, with no
// name behind it.
const std::vector<uint8_t> kDirectoryRequest = {0, 0, 0, 0, 0x19, 0};

// The contents are counted on below: three folders and three variables make the six directory
// entries, and "empty" covers a folder without variables. The order matters too, because the
// directory is expected in exactly this order.
CalcMemory SmallMemory() {
    CalcMemory m;
    m.rom_version = "2.05";
    m.folders = {{"main",
                  {{"x1", var_type::kExpr, {0, 0, 0, 0, 0x11, 0x22, 0x33}},
                   {"note", var_type::kText, TextData("hi")}}},
                 {"work", {{"prog", var_type::kProgram, TaggedData({1, 2, 3}, 0xDC)}}},
                 {"empty", {}}};
    return m;
}

std::vector<uint8_t> BytesOf(const CountedBlock& block) {
    return {block.bytes().begin(), block.bytes().end()};
}

class ProtocolTest : public ::testing::Test {
  protected:
    bool SendHeader(uint8_t command, uint16_t length = 0) {
        // The qualification is needed because the member function hides the namespace's function
        // of the same name.
        return kelmo::SendHeader(l.link(), command, LowByte(length), HighByte(length));
    }
    bool SendData(uint8_t command, const std::vector<uint8_t>& data) {
        return SendDataPacket(l.link(), {command, data}, Progress::Hidden);
    }
    bool Expect(uint8_t command) { return ExpectHeader(l.link(), command); }
    // A data packet's bytes; the command it came with in `command`.
    bool GetData(std::vector<uint8_t>& data, uint8_t* command = nullptr) {
        kelmo::Packet packet;
        if (!GetDataPacket(l.link(), packet, Progress::Hidden, ChecksumCheck::Verify)) return false;
        data = BytesOf(packet.data);
        if (command) *command = packet.command;
        return true;
    }
    bool GetVariable(const std::string& name, uint8_t type, std::vector<uint8_t>& data) {
        CountedBlock block;
        // A request gives size 0; the calculator states the real size in the header it answers
        // with.
        if (!GetVariableData(l.link(), {0, type, name}, block)) return false;
        data = BytesOf(block);
        return true;
    }
    bool SendVariable(const std::string& name, uint8_t type, uint32_t size,
                      const std::vector<uint8_t>& data) {
        return SendVariableData(l.link(), {size, type, name}, data);
    }

    // Must stay declared before `calc`, which is bound to the calculator inside it: members are
    // initialised in the order of their declaration.
    CalcLink l{SmallMemory()};
    VirtualTi92& calc = l.calc();
};

TEST_F(ProtocolTest, ReadyCheckIsAnsweredWithAck) {
    SendHeader(cmd::kRdy);
    EXPECT_EQ(l.Rest(), kAck);
}

TEST_F(ProtocolTest, DirectoryListsFoldersEachBeforeTheirVariables) {
    const std::vector<ListedEntry> entries = test::Listed(ReadCalcDirectory(l.link()));
    ASSERT_EQ(l.error(), link_error::kNone);
    // Listed sizes leave out the 4 leading bytes of the data: x1 holds 7 bytes and is listed with
    // 3, and the text "hi" holds 13 and is listed with 9.
    const std::vector<ListedEntry> expected = {
        {"main", var_type::kFolder, 0}, {"x1", var_type::kExpr, 3},      {"note", var_type::kText, 9},
        {"work", var_type::kFolder, 0}, {"prog", var_type::kProgram, 6}, {"empty", var_type::kFolder, 0}};
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(l.Rest().empty());
}

TEST_F(ProtocolTest, DirectoryEntryNamesArePaddedWithZeroBytes) {
    ASSERT_TRUE(ReadyCheck(l.link()));
    SendData(cmd::kReq, kDirectoryRequest);
    std::vector<uint8_t> data;
    ASSERT_TRUE(Expect(cmd::kAck));
    ASSERT_TRUE(GetData(data));
    // The first data packet is only acknowledged; the entry checked here is the one that answers
    // the CTS.
    SendAck(l.link());
    SendCts(l.link(), 0xFFFF);
    ASSERT_TRUE(Expect(cmd::kAck));
    ASSERT_TRUE(GetData(data));
    // Four leading bytes, the name filled up to eight bytes, the type 1Fh, a zero byte and a
    // four-byte size, which is 0 for a folder.
    const std::vector<uint8_t> entry = {0, 0, 0, 0,    'm', 'a', 'i', 'n', 0,
                                        0, 0, 0, 0x1F, 0,   0,   0,   0,   0};
    EXPECT_EQ(data, entry);
}

// A PC that asks for each entry with a CTS of length 0 instead of FFFFh.
TEST_F(ProtocolTest, DirectoryIgnoresTheLengthOfCts) {
    ASSERT_TRUE(ReadyCheck(l.link()));
    SendData(cmd::kReq, kDirectoryRequest);
    std::vector<uint8_t> data;
    ASSERT_TRUE(Expect(cmd::kAck) && GetData(data));
    size_t entries = 0;
    // Counts one entry for each pass and goes on while the calculator offers another with CONT.
    // The error check at the end of the pass tells a failed read from the end of the list.
    for (uint8_t next = cmd::kCont; next == cmd::kCont; ++entries) {
        ASSERT_TRUE(SendAck(l.link()) && SendCts(l.link(), 0) && Expect(cmd::kAck) && GetData(data));
        ASSERT_TRUE(SendAck(l.link()));
        next = GetHeader(l.link());
        ASSERT_EQ(l.error(), link_error::kNone);
    }
    SendAck(l.link());
    EXPECT_EQ(entries, 6u);
}

TEST_F(ProtocolTest, GetSendsTheVariableAsTheLinkCarriesIt) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(GetVariable("work\\prog", var_type::kProgram, data)) << l.error();
    EXPECT_EQ(data, TaggedData({1, 2, 3}, 0xDC));
    EXPECT_TRUE(l.Rest().empty());
    // A PC whose CTS gives a length: the calculator sends the same.
    ASSERT_TRUE(ReadyCheck(l.link()));
    // Sent packet by packet this time, so that the test chooses the length in the CTS itself.
    SendData(cmd::kReq, EncodeVarHeader({0, var_type::kProgram, "work\\prog"}));
    std::vector<uint8_t> header;
    ASSERT_TRUE(Expect(cmd::kAck) && GetData(header));
    ASSERT_TRUE(SendAck(l.link()) && SendCts(l.link(), 0xFFFF) && Expect(cmd::kAck));
    ASSERT_TRUE(GetData(data) && SendAck(l.link()) && Expect(cmd::kEot) && SendAck(l.link()));
    EXPECT_EQ(data, TaggedData({1, 2, 3}, 0xDC));
    EXPECT_TRUE(l.Rest().empty());
}

TEST_F(ProtocolTest, GetOfAVariableThatDoesNotExistIsAnError) {
    // Four ways to miss: an unknown variable in a known folder, an unknown folder, a variable that
    // exists only in another folder, and a folder with no variable name behind it.
    for (const char* name : {"main\\nothere", "nofolder\\x1", "work\\x1", "main\\"}) {
        std::vector<uint8_t> data;
        EXPECT_FALSE(GetVariable(name, var_type::kExpr, data)) << name;
        EXPECT_EQ(l.error(), link_error::kUnexpectedData) << name;
        EXPECT_TRUE(l.Rest().empty()) << name;
    }
}

TEST_F(ProtocolTest, GetSendsAWellFormedVariableHeader) {
    ASSERT_TRUE(ReadyCheck(l.link()));
    SendData(cmd::kReq, EncodeVarHeader({0, var_type::kText, "main\\note"}));
    ASSERT_TRUE(Expect(cmd::kAck));
    std::vector<uint8_t> header;
    uint8_t command = 0;
    ASSERT_TRUE(GetData(header, &command));
    EXPECT_EQ(command, cmd::kVar);
    // The size is 9 for 13 bytes of data, again without the 4 leading ones. The name comes back
    // without its folder, although the request gave "main\note".
    const std::vector<uint8_t> expected = {9, 0, 0, 0, var_type::kText, 4, 'n', 'o', 't', 'e'};
    EXPECT_EQ(header, expected);
}

TEST_F(ProtocolTest, SendStoresCreatesFoldersAndReplaces) {
    struct Case {
        const char* full_name;
        const char* folder;
        const char* name;
    };
    // A name with no folder, or with nothing before the backslash, goes to main. The folders
    // "fresh" and "abcdefgh" do not exist yet and have to be created. Eight characters are still
    // accepted for both parts.
    const Case cases[] = {
        {"main\\new", "main", "new"}, {"\\blank", "main", "blank"},
        {"plain", "main", "plain"},   {"fresh\\y", "fresh", "y"},
        {"main\\x1", "main", "x1"},   {"abcdefgh\\abcdefgh", "abcdefgh", "abcdefgh"}};
    for (const Case& c : cases) {
        // The last byte is the name's first letter, different in each case, so data stored under
        // another case's name would be noticed. The announced size 2 is the 6 bytes without the 4
        // leading ones.
        const std::vector<uint8_t> data = {0, 0, 0, 0, 0x42, static_cast<uint8_t>(c.name[0])};
        EXPECT_TRUE(SendVariable(c.full_name, var_type::kString, 2, data)) << c.full_name;
        const CalcVariable* v = FindVariable(calc.memory(), {c.folder, c.name});
        ASSERT_NE(v, nullptr) << c.full_name;
        EXPECT_EQ(v->data, data) << c.full_name;
        EXPECT_EQ(v->type, var_type::kString) << c.full_name;
    }
    // Two variables were there, and new, blank and plain make five; x1 is sent as well but must
    // not add a sixth.
    EXPECT_EQ(FindFolder(calc.memory(), "main")->variables.size(), 5u);  // x1 replaced
}

TEST_F(ProtocolTest, SendWithABadNameIsRefusedAndNothingStored) {
    // A variable name of eleven characters, a folder name of nine, and no name at all.
    for (const char* name : {"main\\toolongname", "ninechars\\x", ""}) {
        const CalcMemory before = calc.memory();
        EXPECT_FALSE(SendVariable(name, var_type::kExpr, 1, {0, 0, 0, 0, 1})) << name;
        EXPECT_EQ(l.error(), link_error::kUnexpectedData) << name;
        EXPECT_EQ(calc.memory(), before) << name;
        EXPECT_TRUE(l.Rest().empty());
    }
}

TEST(Protocol, SendThatDoesNotFitIsRefusedWithNothingHalfStored) {
    CalcMemory full = SmallMemory();
    // Takes 40000 bytes out of the free space, so the data used below can be that much smaller and
    // still not fit.
    full.folders[0].variables.push_back({"filler", var_type::kExpr, std::vector<uint8_t>(40000, 1)});
    CalcLink l(full);
    VirtualTi92& calc = l.calc();
    const uint32_t free_bytes = FreeBytes(calc.memory());
    // As long as the whole free space, which is already too much because a new entry costs
    // kEntryCost bytes besides its data.
    const std::vector<uint8_t> too_big(free_bytes, 7);
    const CalcMemory before = calc.memory();
    // Announced too big: refused before any data moves.
    EXPECT_FALSE(SendVariableData(l.link(), {free_bytes, var_type::kExpr, "main\\big"}, too_big));
    EXPECT_EQ(l.error(), link_error::kUnexpectedData);
    EXPECT_EQ(calc.memory(), before);
    EXPECT_TRUE(l.Rest().empty());
    // Announced small, but the data does not fit: refused when the data arrives.
    EXPECT_FALSE(SendVariableData(l.link(), {10, var_type::kExpr, "main\\big"}, too_big));
    EXPECT_EQ(l.error(), link_error::kUnexpectedData);
    EXPECT_EQ(calc.memory(), before);
    EXPECT_TRUE(l.Rest().empty());
    // What just fits is taken.
    const std::vector<uint8_t> fits(free_bytes - kEntryCost, 7);
    // The header announces 0 bytes, yet the variable is stored in full: the room it takes follows
    // from the data that arrives. Entry and data together use up exactly what was free.
    EXPECT_TRUE(SendVariableData(l.link(), {0, var_type::kExpr, "main\\big"}, fits));
    EXPECT_EQ(FreeBytes(calc.memory()), 0u);
}

TEST_F(ProtocolTest, ScreenIsAckThenTheBitmapAndChangesWithTheMemory) {
    CountedBlock before;
    ASSERT_EQ(RequestScreen(l.link(), before), 3840u);
    // Taken before the next variable is sent, since storing one changes the screen. std::equal
    // goes by the length of `before` alone, so the byte count is asserted first.
    const ScreenBitmap drawn = calc.Screen();
    EXPECT_TRUE(std::equal(before.bytes().begin(), before.bytes().end(), drawn.begin()));
    ASSERT_TRUE(SendVariable("main\\z9", var_type::kExpr, 1, {0, 0, 0, 0, 1}));
    CountedBlock after;
    ASSERT_EQ(RequestScreen(l.link(), after), 3840u);
    EXPECT_NE(BytesOf(before), BytesOf(after));
    EXPECT_TRUE(l.Rest().empty());
}

TEST_F(ProtocolTest, PacketsWithAnotherMachineIdAreIgnored) {
    l.SendBytes({0x08, cmd::kRdy, 0, 0});
    EXPECT_TRUE(l.Rest().empty());
    // A data packet of a foreign id is skipped whole, its data not taken for headers.
    l.SendBytes({0x19, cmd::kReq, 4, 0, 0x09, 0x68, 0, 0, 0x71, 0});
    EXPECT_TRUE(l.Rest().empty());
    EXPECT_TRUE(ReadyCheck(l.link()));
}

TEST_F(ProtocolTest, APacketWithAWrongChecksumIsNotAcknowledged) {
    SendHeader(cmd::kRdy);
    ASSERT_TRUE(Expect(cmd::kAck));
    l.SendCorruptData(cmd::kReq, kDirectoryRequest);
    EXPECT_FALSE(Expect(cmd::kAck));
    EXPECT_EQ(l.error(), link_error::kUnexpectedData);
    // Nothing more may follow the refusal; in particular the directory must not be sent.
    EXPECT_TRUE(l.Rest().empty());
}

TEST_F(ProtocolTest, AReadyCheckAbandonsAnExchangeHalfWay) {
    SendHeader(cmd::kRdy);
    SendData(cmd::kReq, kDirectoryRequest);
    // Throws away the answers, so the calculator is left in the middle of the directory exchange
    // with its packet unacknowledged.
    l.Rest();
    EXPECT_TRUE(ReadyCheck(l.link()));
    EXPECT_EQ(ReadCalcDirectory(l.link()).size(), 6u);
    EXPECT_EQ(l.error(), link_error::kNone);
}

TEST_F(ProtocolTest, APacketLeftHalfWayIsGivenUpWhenItsNextByteIsLate) {
    l.SendBytes({0x09, cmd::kData, 0x00, 0x04, 1, 2, 3});  // 1024 bytes announced, 3 sent
    l.clock.Advance(kPacketTimeout / 2);
    EXPECT_FALSE(ReadyCheck(l.link())) << "its bytes are still taken for the packet's data";
    // A pause longer than the whole timeout makes the calculator drop the unfinished packet, and
    // the next ready check is read as a header again.
    l.clock.Advance(kPacketTimeout + 1);
    EXPECT_TRUE(ReadyCheck(l.link()));
}

TEST_F(ProtocolTest, StrayPacketsOutsideAnExchangeAreIgnored) {
    // The last element is spelled uint8_t because a braced list in a range for needs elements of
    // one type; a plain 0x00 would be an int.
    for (uint8_t c : {cmd::kAck, cmd::kCts, cmd::kEot, cmd::kCont, uint8_t{0x00}}) {
        SendHeader(c, 0xFFFF);
        EXPECT_TRUE(l.Rest().empty()) << int{c};
    }
    SendData(cmd::kData, {1, 2, 3});
    EXPECT_TRUE(l.Rest().empty());
    // Shows that the stray packets left nothing behind that would disturb a real exchange.
    EXPECT_TRUE(ReadyCheck(l.link()));
}
TEST(DemoMemory, ShowsThePanelsAtWork) {
    const CalcMemory demo = DemoMemory();
    EXPECT_GE(demo.folders.size(), 3u);
    EXPECT_EQ(demo.folders.front().name, "main");
    std::size_t most = 0;
    for (const CalcFolder& f : demo.folders) most = std::max(most, f.variables.size());
    EXPECT_GT(most, 23u);
    EXPECT_LE(most, 95u);
    EXPECT_LE(UsedBytes(demo), kMemoryCapacity);
    const CalcVariable* about = FindVariable(demo, {"main", "about"});
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->type, var_type::kText);
    // The TEXT layout: count of the bytes after offset 5, cursor 1, leading blank, 00h, E0h.
    const auto& d = about->data;
    // The count has its high byte first, unlike the sizes in packets. The 6 bytes not counted are
    // the 4 leading ones and the count itself.
    EXPECT_EQ(std::size_t(d[4] << 8 | d[5]), d.size() - 6);
    EXPECT_EQ(d[6], 0);
    EXPECT_EQ(d[7], 1);
    EXPECT_EQ(d[8], 0x20);
    EXPECT_EQ(d[d.size() - 2], 0);
    EXPECT_EQ(d.back(), 0xE0);
}

TEST(TextData, EmptyTextIsElevenBytes) {
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 5, 0, 1, 0x20, 0, 0xE0};
    EXPECT_EQ(TextData(""), expected);
    // A newline becomes 0Dh and the next line starts with a blank of its own, so "a\nb" has 9
    // counted bytes: two for the cursor, five for the two lines with the 0Dh between them, then
    // 00h and E0h.
    const std::vector<uint8_t> two = {0, 0, 0, 0, 0, 9, 0, 1, 0x20, 'a', 0x0D, 0x20, 'b', 0, 0xE0};
    EXPECT_EQ(TextData("a\nb"), two);
}

}  // namespace
}  // namespace kelmo::calc
