/*
 * Checks the encoding and decoding of a variable header: a four-byte size, lowest byte first, a
 * type byte, a length byte and then the name.
 */
#include "formats/packet_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmo {
namespace {

TEST(VarHeaderTest, SizeTypeAndCountedName) {
    const std::vector<uint8_t> d = EncodeVarHeader({0x0001E240, 0x0B, "abcdefgh\\stuvwxyz"});
    ASSERT_EQ(d.size(), 23u) << "6 + 17";
    EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 6),
              (std::vector<uint8_t>{0x40, 0xE2, 0x01, 0x00, 0x0B, 17}));
    EXPECT_EQ(std::string(d.begin() + 6, d.end()), "abcdefgh\\stuvwxyz");
}

TEST(VarHeaderTest, DecodedBackAndTheNameOnlyWhereItMayBeMissing) {
    const auto back = DecodeVarHeader(EncodeVarHeader({300, 0x12, "main\\prog"}), NameField::Required);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size, 300u);
    EXPECT_EQ(back->type, 0x12);
    EXPECT_EQ(back->name, "main\\prog");

    // The five bytes end after the type, without even a length byte; MayBeMissing accepts that and
    // still yields the size, 10h = 16.
    const std::vector<uint8_t> no_name{0x10, 0x00, 0x00, 0x00, 0x1D};
    EXPECT_FALSE(DecodeVarHeader(no_name, NameField::Required));
    ASSERT_TRUE(DecodeVarHeader(no_name, NameField::MayBeMissing));
    EXPECT_EQ(DecodeVarHeader(no_name, NameField::MayBeMissing)->size, 16u);

    // The length byte promises five characters and two follow; a cut name is refused even where a
    // missing one is allowed.
    const std::vector<uint8_t> cut_name{0x10, 0x00, 0x00, 0x00, 0x0B, 0x05, 'm', 'a'};
    EXPECT_FALSE(DecodeVarHeader(cut_name, NameField::MayBeMissing));
    EXPECT_FALSE(DecodeVarHeader(std::vector<uint8_t>{0x10, 0x00, 0x00}, NameField::MayBeMissing));
}

}  // namespace
}  // namespace kelmo
