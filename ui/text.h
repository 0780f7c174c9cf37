// Small pure helpers on texts (code page 437 bytes): numbers for the screen, ASCII case changes,
// trimming the blank padding of calculator names, splitting file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo {

// value right-aligned in width cells, with a minus sign in front when negative; a value of more
// characters widens the field rather than lose a digit.
std::string NumStr(int width, int64_t value);
// value with a comma before every group of three digits from the right, every digit, no
// padding.
std::string NumStrSep(int64_t value);
// A count of bytes for a field of width cells that should not widen: its digits while they fit,
// else in KB, MB, GB, ... (of 1000) with one decimal, the unit growing until it fits ("15.4 MB"
// for 15,360,240 in 8 cells) or shows less than 1000 of it (which then widens the field);
// right-aligned.
std::string ByteCountIn(int width, int64_t bytes);

constexpr uint8_t UpCaseChar(uint8_t c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c;
}
constexpr uint8_t LoCaseChar(uint8_t c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 0x20) : c;
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Without the trailing blanks (20h only).
std::string TrimRight(std::string_view text);
// After the last dot; empty without a dot or when the dot ends the name.
std::string FileExtension(std::string_view name);
// Before the first dot; the whole name without one.
std::string FileBaseName(std::string_view name);
// Between double quotes, as the messages show a name.
std::string Quoted(std::string_view text);
// The characters up to the first 00h, at most max_length of them.
std::string CharsToString(std::span<const uint8_t> chars, size_t max_length);

// Texts for the screen (ColourText, ui/colour_text.h) from texts of other character sets. A
// character as the text page shows it: its code page 437 byte where it has one, otherwise the
// 00h 00h escape and its UTF-8; "?" for a control character and for any that terminals do not
// draw in one cell of its own (a bidirectional override, a wide one), but for the calculator's
// two wide ones, which show in a narrow form.
std::string ScreenChar(char32_t code_point);
// The nearest ASCII form of a character the text page shows beyond code page 437.
char AsciiFormOf(char32_t code_point) noexcept;
// A host's text (a file name, in UTF-8); a byte that is not UTF-8 shows as "?".
std::string HostText(std::string_view utf8);
// The same cell by cell: each character's screen text, a combining one with the character it
// goes over.
std::vector<std::string> HostTextCells(std::string_view utf8);
// The calculator's codes (a name, a text) as the calculator shows them; a control code as its
// control picture (␊ for 0Ah).
std::string CalcText(std::string_view codes);

}  // namespace kelmo
