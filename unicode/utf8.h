// UTF-8: a code point written as its bytes, and the code point at the start of a text; UTF-16
// read into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

void AppendUtf8(std::string& out, char32_t code_point);
std::string Utf8Of(char32_t code_point);

struct Utf8Decoded {
    char32_t code_point = 0;
    size_t length = 0;  // 0: the byte at the start begins no valid sequence
};
// The UTF-8 sequence at the start of a text that is not empty; overlong forms, surrogates and
// a sequence cut short are not valid.
Utf8Decoded DecodeUtf8At(std::string_view text) noexcept;

// Every byte of the text belongs to a valid sequence.
bool IsValidUtf8(std::string_view text) noexcept;

// Whether terminals draw the character in one cell of its own: not a control or format
// character (the bidirectional overrides among them), not a combining mark, not one of the wide
// characters of East Asian scripts and emoji. The ranges are the common ones; a character that
// a terminal might draw otherwise counts as not drawn in one cell.
bool DrawnInOneCell(char32_t code_point) noexcept;
// A control character (C0, DEL, C1) or a format character (the bidirectional overrides and
// isolates, the zero-width ones, the byte-order mark): what no text given to a terminal or a
// shell may hold raw.
bool IsControlOrFormat(char32_t code_point) noexcept;
// U+0300 to U+036F, the combining marks of the Latin letters.
bool IsLatinCombiningMark(char32_t code_point) noexcept;

// UTF-16 text (no byte-order mark) in UTF-8; a lone surrogate, or an odd byte at the end, is
// U+FFFD, the replacement character.
enum class ByteOrder : uint8_t { LittleEndian, BigEndian };
std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order);

}  // namespace kelmo
