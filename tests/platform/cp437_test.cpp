#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace kelmo {
namespace {

TEST(Cp437, EveryCharacterHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> seen;
    // Starts at 1 because 00h shows the same blank as 20h: it would fail the uniqueness check, and
    // the way back from the blank gives 20h.
    for (int ch = 1; ch < 256; ++ch) {
        const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(ch));
        EXPECT_TRUE(seen.insert(cp).second) << "glyph of " << std::hex << ch << " used twice";
        EXPECT_EQ(UnicodeToCp437(cp), ch) << "character " << std::hex << ch;
    }
}

TEST(Cp437, KnownGlyphs) {
    struct Case {
        uint8_t ch;
        const char* utf8;
    };
    // FFh is the no-break space, a code point apart from the blank, so it can still be turned back
    // into FFh.
    const Case cases[] = {{0x01, "☺"}, {0x04, "♦"}, {0x14, "¶"}, {0x7F, "⌂"}, {0xB0, "░"},
                          {0xC4, "─"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"},
                          {0x41, "A"}, {0x00, " "}, {0xFF, "\u00A0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.ch))), c.utf8)
            << "character " << std::hex << int{c.ch};
    }
}

TEST(Cp437, UnknownCodePointsAndTheBlank) {
    EXPECT_EQ(UnicodeToCp437(U' '), 0x20);  // the blank, not the empty 00h
    EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
    EXPECT_EQ(UnicodeToCp437(0), std::nullopt);
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int ch = 0; ch < 256; ++ch) {
        const char a = Cp437ToAscii(static_cast<uint8_t>(ch));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "character " << std::hex << ch;
    }
    EXPECT_EQ(Cp437ToAscii(0xC4), '-');
    EXPECT_EQ(Cp437ToAscii(0xB3), '|');
    EXPECT_EQ(Cp437ToAscii(0xDA), '+');
    EXPECT_EQ(Cp437ToAscii('x'), 'x');
}

}  // namespace
}  // namespace kelmo
