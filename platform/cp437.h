// Code page 437, the character set of the PC's text page, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_page.h"
#include "unicode/utf8.h"

namespace kelmo {

// The Unicode code point that shows the glyph of a code page 437 character.
char32_t Cp437ToUnicode(uint8_t ch) noexcept;

// The code page 437 character whose glyph is this code point, if there is one.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point) noexcept;

// A plain ASCII stand-in for the glyph, for terminals without UTF-8.
char Cp437ToAscii(uint8_t ch) noexcept;

// The code point a text page cell shows (its mark aside); never a character that terminals do
// not draw in one cell of its own (a control, a bidirectional override, a wide one): a cell
// given one shows "?".
char32_t CellGlyph(const VideoCell& cell) noexcept;

std::string Cp437ToUtf8(std::string_view cp437_text);

}  // namespace kelmo
