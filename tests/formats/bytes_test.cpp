/*
 * Checks that multi-byte numbers are read lowest byte first, that ByteReader takes back what
 * ByteWriter put down, and that type codes and variable names get their fixed texts. The tests are
 * independent of each other; within the writer test the reads must follow the order of the writes.
 */
#include "formats/bytes.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/var_types.h"

namespace kelmo {
namespace {

TEST(BytesTest, NumbersAreReadLowestByteFirst) {
    const std::vector<uint8_t> b{0x40, 0xE2, 0x01, 0x00, 0xFF};
    EXPECT_EQ(ReadU16(b, 0), 0xE240);
    EXPECT_EQ(ReadU32(b, 0), 0x0001E240u);
    // Offset 1 takes E2 01 00 FF, so a read may start at an odd offset and the top bit stays part
    // of an unsigned number.
    EXPECT_EQ(ReadU32(b, 1), 0xFF0001E2u);
    EXPECT_EQ(Word(LowByte(0xBEEF), HighByte(0xBEEF)), 0xBEEF);
}

TEST(BytesTest, WriterAndReaderAgreeAndAReadPastTheEndFailsForGood) {
    ByteWriter w;
    w.U32(0x12345678);
    w.ShortText("main");
    w.Fill(2, 0);
    ByteReader r(w.bytes());
    EXPECT_EQ(r.U32(), 0x12345678u);
    EXPECT_EQ(r.ShortText(), "main");
    EXPECT_EQ(r.U16(), 0);
    EXPECT_FALSE(r.U8());
    EXPECT_EQ(r.Left(), 0u);
}

TEST(VarTypesTest, NamesByCode) {
    struct Case {
        uint8_t code;
        const char* panel;  // as the panels show it
        const char* plain;  // without padding, as the calculator's screen shows it
        char extension;
    };
    const Case cases[] = {
        {var_type::kExpr, "EXPR", "EXPR", 'e'},  {var_type::kMatrix, "MAT ", "MAT", 'm'},
        {var_type::kText, "TEXT", "TEXT", 't'},  {var_type::kMacro, "MAC ", "MAC", 'x'},
        {0x01, "????", "????", '?'},             {var_type::kFolder, "DIR ", "????", '?'},
        {var_type::kParent, "ROOT", "????", '?'}, {0x20, "EXPR", "????", 'e'},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(VarTypeNames[c.code & 0x1F], c.panel) << int{c.code};
        EXPECT_EQ(VariableTypeName(c.code), c.plain) << int{c.code};
        EXPECT_EQ(VarTypeExt[c.code & 0x1F], c.extension) << int{c.code};
    }
}

TEST(VarTypesTest, NamesArePaddedOrCutToEightBytes) {
    EXPECT_EQ(NameText(MakeVarName("x1")), "x1      ");
    EXPECT_EQ(NameText(MakeVarName("abcdefghij")), "abcdefgh");
}

}  // namespace
}  // namespace kelmo
