#include "calc/protocol.h"

#include <gtest/gtest.h>

#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "tests/calc/pc_side.h"

namespace kelmo::calc {
namespace {

using test::DirEntryRead;
using test::Pc;
using test::PcError;

const std::vector<uint8_t> kAck = {0x89, 0x56, 0x00, 0x00};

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

class ProtocolTest : public ::testing::Test {
  protected:
    VirtualTi92 calc{SmallMemory()};
    Pc pc{calc};
};

TEST_F(ProtocolTest, ReadyCheckIsAnsweredWithAck) {
    pc.SendHeader(cmd::kRdy);
    EXPECT_EQ(pc.Rest(), kAck);
}

TEST_F(ProtocolTest, DirectoryListsFoldersEachBeforeTheirVariables) {
    std::vector<DirEntryRead> entries;
    ASSERT_EQ(pc.Directory(entries), PcError::None);
    const std::vector<DirEntryRead> expected = {
        {"main", var_type::kFolder, 0}, {"x1", var_type::kExpr, 3},      {"note", var_type::kText, 9},
        {"work", var_type::kFolder, 0}, {"prog", var_type::kProgram, 6}, {"empty", var_type::kFolder, 0}};
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(pc.Rest().empty());
}

TEST_F(ProtocolTest, DirectoryEntryNamesArePaddedWithZeroBytes) {
    pc.SendHeader(cmd::kRdy);
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);  // of the ready check
    pc.SendData(cmd::kReq, {0, 0, 0, 0, 0x19, 0});
    std::vector<uint8_t> data;
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);
    ASSERT_EQ(pc.GetDataPacket(data), PcError::None);
    pc.SendHeader(cmd::kAck);
    pc.SendHeader(cmd::kCts, 0xFFFF);
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);
    ASSERT_EQ(pc.GetDataPacket(data), PcError::None);
    const std::vector<uint8_t> entry = {0, 0, 0, 0,    'm', 'a', 'i', 'n', 0,
                                        0, 0, 0, 0x1F, 0,   0,   0,   0,   0};
    EXPECT_EQ(data, entry);
}

TEST_F(ProtocolTest, DirectoryIgnoresTheLengthOfCts) {
    std::vector<DirEntryRead> entries;
    EXPECT_EQ(pc.Directory(entries, 0x0000), PcError::None);
    EXPECT_EQ(entries.size(), 6u);
}

TEST_F(ProtocolTest, GetSendsTheVariableAsTheLinkCarriesIt) {
    for (uint16_t cts : {uint16_t{0}, uint16_t{0xFFFF}}) {
        std::vector<uint8_t> data;
        ASSERT_EQ(pc.GetVariable("work\\prog", var_type::kProgram, data, cts), PcError::None) << cts;
        EXPECT_EQ(data, TaggedData({1, 2, 3}, 0xDC));
        EXPECT_TRUE(pc.Rest().empty());
    }
}

TEST_F(ProtocolTest, GetOfAVariableThatDoesNotExistIsAnError) {
    for (const char* name : {"main\\nothere", "nofolder\\x1", "work\\x1", "main\\"}) {
        Pc fresh(calc);
        std::vector<uint8_t> data;
        EXPECT_EQ(fresh.GetVariable(name, var_type::kExpr, data), PcError::Unexpected) << name;
        EXPECT_TRUE(fresh.Rest().empty()) << name;
    }
}

TEST_F(ProtocolTest, GetSendsAWellFormedVariableHeader) {
    pc.SendHeader(cmd::kRdy);
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);  // of the ready check
    pc.SendData(cmd::kReq, EncodeVarHeader({0, var_type::kText, "main\\note"}));
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);
    std::vector<uint8_t> header;
    uint8_t command = 0;
    ASSERT_EQ(pc.GetDataPacket(header, true, &command), PcError::None);
    EXPECT_EQ(command, cmd::kVar);
    const std::vector<uint8_t> expected = {9, 0, 0, 0, var_type::kText, 4, 'n', 'o', 't', 'e'};
    EXPECT_EQ(header, expected);
}

TEST_F(ProtocolTest, SendStoresCreatesFoldersAndReplaces) {
    struct Case {
        const char* full_name;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"main\\new", "main", "new"}, {"\\blank", "main", "blank"},
        {"plain", "main", "plain"},   {"fresh\\y", "fresh", "y"},
        {"main\\x1", "main", "x1"},   {"abcdefgh\\abcdefgh", "abcdefgh", "abcdefgh"}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = {0, 0, 0, 0, 0x42, static_cast<uint8_t>(c.name[0])};
        EXPECT_EQ(pc.SendVariable(c.full_name, var_type::kString, 2, data), PcError::None)
            << c.full_name;
        const CalcVariable* v = FindVariable(calc.memory(), {c.folder, c.name});
        ASSERT_NE(v, nullptr) << c.full_name;
        EXPECT_EQ(v->data, data) << c.full_name;
        EXPECT_EQ(v->type, var_type::kString) << c.full_name;
    }
    EXPECT_EQ(FindFolder(calc.memory(), "main")->variables.size(), 5u);  // x1 replaced
}

TEST_F(ProtocolTest, SendWithABadNameIsRefusedAndNothingStored) {
    for (const char* name : {"main\\toolongname", "ninechars\\x", ""}) {
        const CalcMemory before = calc.memory();
        EXPECT_EQ(pc.SendVariable(name, var_type::kExpr, 1, {0, 0, 0, 0, 1}), PcError::Unexpected)
            << name;
        EXPECT_EQ(calc.memory(), before) << name;
        EXPECT_TRUE(pc.Rest().empty());
    }
}

TEST(Protocol, SendThatDoesNotFitIsRefusedWithNothingHalfStored) {
    CalcMemory full = SmallMemory();
    full.folders[0].variables.push_back({"filler", var_type::kExpr, std::vector<uint8_t>(40000, 1)});
    VirtualTi92 calc(full);
    Pc pc(calc);
    const uint32_t free_bytes = FreeBytes(calc.memory());
    const std::vector<uint8_t> too_big(free_bytes, 7);
    const CalcMemory before = calc.memory();
    // Announced too big: refused before any data moves.
    EXPECT_EQ(pc.SendVariable("main\\big", var_type::kExpr, free_bytes, too_big), PcError::Unexpected);
    EXPECT_EQ(calc.memory(), before);
    EXPECT_TRUE(pc.Rest().empty());
    // Announced small, but the data does not fit: refused when the data arrives.
    EXPECT_EQ(pc.SendVariable("main\\big", var_type::kExpr, 10, too_big), PcError::Unexpected);
    EXPECT_EQ(calc.memory(), before);
    EXPECT_TRUE(pc.Rest().empty());
    // What just fits is taken.
    const std::vector<uint8_t> fits(free_bytes - kEntryCost, 7);
    EXPECT_EQ(pc.SendVariable("main\\big", var_type::kExpr, 0, fits), PcError::None);
    EXPECT_EQ(FreeBytes(calc.memory()), 0u);
}

TEST_F(ProtocolTest, ScreenIsAckThenTheBitmapAndChangesWithTheMemory) {
    std::vector<uint8_t> before;
    ASSERT_EQ(pc.RequestScreen(before), PcError::None);
    ASSERT_EQ(before.size(), 3840u);
    const ScreenBitmap drawn = calc.Screen();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), drawn.begin()));
    ASSERT_EQ(pc.SendVariable("main\\z9", var_type::kExpr, 1, {0, 0, 0, 0, 1}), PcError::None);
    std::vector<uint8_t> after;
    ASSERT_EQ(pc.RequestScreen(after), PcError::None);
    EXPECT_NE(before, after);
    EXPECT_TRUE(pc.Rest().empty());
}

TEST_F(ProtocolTest, PacketsWithAnotherMachineIdAreIgnored) {
    pc.SendBytes({0x08, cmd::kRdy, 0, 0});
    EXPECT_TRUE(pc.Rest().empty());
    // A data packet of a foreign id is skipped whole, its data not taken for headers.
    pc.SendBytes({0x19, cmd::kReq, 4, 0, 0x09, 0x68, 0, 0, 0x71, 0});
    EXPECT_TRUE(pc.Rest().empty());
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
}

TEST_F(ProtocolTest, APacketWithAWrongChecksumIsNotAcknowledged) {
    pc.SendHeader(cmd::kRdy);
    ASSERT_EQ(pc.Expect(cmd::kAck), PcError::None);
    pc.SendData(cmd::kReq, {0, 0, 0, 0, 0x19, 0}, true);
    EXPECT_EQ(pc.Expect(cmd::kAck), PcError::Unexpected);
    EXPECT_TRUE(pc.Rest().empty());
}

TEST_F(ProtocolTest, AReadyCheckAbandonsAnExchangeHalfWay) {
    pc.SendHeader(cmd::kRdy);
    pc.SendData(cmd::kReq, {0, 0, 0, 0, 0x19, 0});
    pc.Rest();
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
    std::vector<DirEntryRead> entries;
    EXPECT_EQ(pc.Directory(entries), PcError::None);
    EXPECT_EQ(entries.size(), 6u);
}

TEST_F(ProtocolTest, StrayPacketsOutsideAnExchangeAreIgnored) {
    for (uint8_t c : {cmd::kAck, cmd::kCts, cmd::kEot, cmd::kCont, uint8_t{0x00}}) {
        pc.SendHeader(c, 0xFFFF);
        EXPECT_TRUE(pc.Rest().empty()) << int{c};
    }
    pc.SendData(cmd::kData, {1, 2, 3});
    EXPECT_TRUE(pc.Rest().empty());
    EXPECT_EQ(pc.ReadyCheck(), PcError::None);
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
    const std::vector<uint8_t> two = {0, 0, 0, 0, 0, 9, 0, 1, 0x20, 'a', 0x0D, 0x20, 'b', 0, 0xE0};
    EXPECT_EQ(TextData("a\nb"), two);
}

}  // namespace
}  // namespace kelmo::calc
