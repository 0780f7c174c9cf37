// The TI-92's character set: the 256 codes of its names and texts, and the Unicode character
// each one is. Wherever the calculator's bytes meet the screen, the keyboard, a text file, a
// file name or the shell, they pass through this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmo {

// A code's character: one code point, or (x̄, ȳ) a letter and the combining mark after it.
struct TiGlyph {
    char32_t base = 0;
    char32_t mark = 0;  // 0 when the character is one code point
    friend bool operator==(const TiGlyph&, const TiGlyph&) = default;
};

TiGlyph TiGlyphOf(uint8_t code) noexcept;
// The code of a character, none when the calculator has no such character. Code 00h ends the
// calculator's texts: U+0000 has no code.
std::optional<uint8_t> TiCodeOf(char32_t code_point) noexcept;
std::optional<uint8_t> TiCodeOf(char32_t base, char32_t mark) noexcept;
// The nearest ASCII form of a code, for a terminal without UTF-8: "?" when there is none.
char TiAsciiOf(uint8_t code) noexcept;
// Codes 01h to 0Dh are control characters in Unicode too (tab, line feed, ...): they have a
// character, but none that a terminal or a shell may be given raw.
bool TiIsControl(uint8_t code) noexcept;

std::string TiToUtf8(std::string_view codes);

// The codes of a UTF-8 text, as far as every character has one.
struct TiText {
    std::string codes;                // the codes of the characters read
    size_t stopped_at = kWhole;       // byte offset of the first character without a code
    char32_t unmapped = 0;            // that character; 0 for a byte that is not UTF-8
    static constexpr size_t kWhole = static_cast<size_t>(-1);
    bool whole() const noexcept { return stopped_at == kWhole; }
};
TiText TiFromUtf8(std::string_view utf8);

// A host's file name as calculator codes: a byte that is not UTF-8 is taken as the code it is
// (a name written by an older program), a character without a code becomes "_".
std::string TiFromFileName(std::string_view utf8);

// Case changes of the calculator's letters: A to Z and the accented capitals À to Þ.
uint8_t TiLowerCase(uint8_t code) noexcept;
uint8_t TiUpperCase(uint8_t code) noexcept;
std::string TiLowerCase(std::string_view codes);
std::string TiUpperCase(std::string_view codes);

}  // namespace kelmo
