#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/graphics_frame.h"

namespace kelmo {
namespace {

bool IsEmpty(const std::array<uint8_t, 8>& glyph) {
    for (uint8_t row : glyph) {
        if (row != 0) {
            return false;
        }
    }
    return true;
}

TEST(FontTest, EveryPrintableCharacterHasInk) {
    for (int ch = 0x21; ch <= 0x7E; ++ch) {
        EXPECT_FALSE(IsEmpty(FontGlyph(static_cast<uint8_t>(ch)))) << "code 0x" << std::hex << ch;
    }
}

TEST(FontTest, SpaceAndNonPrintableCodesAreBlank) {
    EXPECT_TRUE(IsEmpty(FontGlyph(0x20)));
    EXPECT_TRUE(IsEmpty(FontGlyph(0x00)));
    EXPECT_TRUE(IsEmpty(FontGlyph(0x7F)));
    // A box-drawing code: the font deliberately has no upper half.
    EXPECT_TRUE(IsEmpty(FontGlyph(0xB3)));
}

TEST(FontTest, PrintableGlyphsAreAllDifferent) {
    for (int a = 0x20; a <= 0x7E; ++a) {
        for (int b = a + 1; b <= 0x7E; ++b) {
            EXPECT_NE(FontGlyph(static_cast<uint8_t>(a)), FontGlyph(static_cast<uint8_t>(b)))
                << "'" << static_cast<char>(a) << "' and '" << static_cast<char>(b) << "'";
        }
    }
}

// Cells are drawn edge to edge, so a pixel in the last column would touch the next character.
TEST(FontTest, RightmostColumnIsNeverSet) {
    for (int ch = 0; ch < 256; ++ch) {
        for (uint8_t row : FontGlyph(static_cast<uint8_t>(ch))) {
            EXPECT_EQ(row & 0x01, 0) << "code 0x" << std::hex << ch;
        }
    }
}

}  // namespace
}  // namespace kelmo
