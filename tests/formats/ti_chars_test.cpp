#include "formats/ti_chars.h"

#include <gtest/gtest.h>

#include "tests/rig/ticonv_judge.h"
#include "unicode/utf8.h"

namespace kelmo {
namespace {

// Puts a glyph together as text: the base alone when the mark is zero, otherwise the base followed
// by its combining mark.
std::u32string GlyphText(uint8_t code) {
    const TiGlyph glyph = TiGlyphOf(code);
    std::u32string text(1, glyph.base);
    if (glyph.mark != 0) text += glyph.mark;
    return text;
}

std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(TiChars, EveryCodeIsTheCharacterLibticonvReadsAndComesBack) {
    // Starts at 1 because 00h ends a text and so cannot make the round trip.
    for (int code = 1; code < 256; ++code) {
        const std::string one(1, static_cast<char>(code));
        EXPECT_EQ(GlyphText(static_cast<uint8_t>(code)), test::JudgeUnicodeOf(one))
            << "code " << std::hex << code;
        const TiGlyph glyph = TiGlyphOf(static_cast<uint8_t>(code));
        EXPECT_EQ(TiCodeOf(glyph.base, glyph.mark), code) << "code " << std::hex << code;
        EXPECT_EQ(test::JudgeCodesOf(TiToUtf8(one)), one) << "code " << std::hex << code;
        EXPECT_EQ(TiFromUtf8(TiToUtf8(one)).codes, one) << "code " << std::hex << code;
    }
}

TEST(TiChars, TextsBothWaysAsLibticonvConvertsThem) {
    const std::string texts[] = {
        "Gr\xC3\xBC\xC3\x9F" "e",                                 // Grüße
        "Gr\xC3\xA4n \xCF\x80 caf\xC3\xA9",                      // Grän π café
        "\xCE\xB8\xCE\xA3\xCE\xB1 \xE2\x86\x92 x \xE2\x89\xA0 y", // θΣα → x ≠ y
        "\xE2\x89\xA4 \xC2\xB2 x\xCC\x85 \xE2\x88\xAB",          // ≤ ² x̄ ∫
    };
    for (const std::string& utf8 : texts) {
        const TiText text = TiFromUtf8(utf8);
        EXPECT_TRUE(text.whole()) << utf8;
        EXPECT_EQ(text.codes, test::JudgeCodesOf(utf8)) << utf8;
        EXPECT_EQ(TiToUtf8(text.codes), test::JudgeUtf8Of(text.codes)) << utf8;
        EXPECT_EQ(TiToUtf8(text.codes), utf8);
    }
    EXPECT_EQ(TiFromUtf8("Gr\xC3\xBC\xC3\x9F" "e").codes, Bytes({0x47, 0x72, 0xFC, 0xDF, 0x65}));
}

TEST(TiChars, TheFirstCharacterWithoutACodeStopsTheText) {
    struct Case {
        std::string utf8;
        // Counts bytes of the UTF-8 text, not codes: in the second case the first character takes
        // two bytes, so the stop is at 2 after a single code.
        size_t stopped_at;
        // Zero where there is no character to report, as after malformed bytes.
        char32_t unmapped;
        std::string codes;  // read before it
    };
    const Case cases[] = {
        {"ab\xE2\x82\xAC" "c", 2, U'\u20AC', "ab"},  // €
        {"\xC3\xA9\xC3", 2, 0, "\xE9"},             // a sequence cut short
        {"a\xFF", 1, 0, "a"},                        // not UTF-8
        {std::string("a\0b", 3), 1, 0, "a"},         // 00h ends the calculator's texts
        {"x\xCC\x84", 1, U'\u0304', "x"},            // a mark the calculator has not
    };
    for (const Case& c : cases) {
        const TiText text = TiFromUtf8(c.utf8);
        EXPECT_EQ(text.stopped_at, c.stopped_at) << c.utf8;
        EXPECT_EQ(text.unmapped, c.unmapped) << c.utf8;
        EXPECT_EQ(text.codes, c.codes) << c.utf8;
    }
}

TEST(TiChars, FileNamesBecomeCodes) {
    // The literal is split because b and e are hex digits and would be drawn into the escape
    // before them.
    EXPECT_EQ(TiFromFileName("\xC3\x9C" "berlange"), Bytes({0xDC}) + "berlange");
    EXPECT_EQ(TiFromFileName("\x80x"), Bytes({0x80}) + "x");  // written raw by an older program
    // A valid character without a code becomes an underscore and the name goes on, where
    // TiFromUtf8 would stop.
    EXPECT_EQ(TiFromFileName("a\xE2\x82\xAC" "b"), "a_b");
}

TEST(TiChars, CaseChangesTouchLettersOnly) {
    // DCh and C9h move up by 20h to FCh and E9h; D7h lies between them but is no letter, so it
    // must stay.
    EXPECT_EQ(TiLowerCase(Bytes({0xDC}) + "BER" + Bytes({0xD7, 0xC9, 0x8E})),
              Bytes({0xFC}) + "ber" + Bytes({0xD7, 0xE9, 0x8E}));
    // FCh goes down to DCh, but F7h, DFh and FFh must come out unchanged, so a plain subtraction
    // over the upper codes would not do.
    EXPECT_EQ(TiUpperCase(Bytes({0xFC, 0xF7, 0xDF, 0xFF}) + "x"), Bytes({0xDC, 0xF7, 0xDF, 0xFF}) + "X");
}

TEST(TiChars, AsciiFormsArePrintable) {
    // Includes 00h, which the round trip above leaves out.
    for (int code = 0; code < 256; ++code) {
        const char a = TiAsciiOf(static_cast<uint8_t>(code));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "code " << std::hex << code;
    }
    EXPECT_EQ(TiAsciiOf(0xE9), 'e');
    EXPECT_EQ(TiAsciiOf(0x9C), '<');
    EXPECT_EQ(TiAsciiOf(0x8C), 'p');
    EXPECT_EQ(TiAsciiOf(0x01), '?');
    EXPECT_TRUE(TiIsControl(0x0A));
    EXPECT_FALSE(TiIsControl(0x0B));
}

}  // namespace
}  // namespace kelmo
