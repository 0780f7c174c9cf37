// ColourText: a byte string of code page 437 characters in which 00h and the byte after it set
// the attribute of every character that follows; the pair takes no cell on the screen. 00h 00h
// (the attribute black on black, which no text sets) and a UTF-8 sequence after it put a
// character beyond code page 437 in the next cell (ScreenChar in ui/text.h makes them); a
// combining character so given goes over the cell before it instead.
//
// Captions are written in the source as they are read on screen, the attribute in braces:
// "{74}E{70}dit text"_ct is 00h 74h 'E' 00h 70h "dit text". A malformed literal (a brace that
// does not hold exactly two hex digits, a stray '}', more than 255 bytes) does not compile.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

using ColourText = std::string_view;

inline constexpr size_t kMaxColourTextBytes = 255;

// The two bytes that switch to an attribute, for texts assembled at run time.
inline std::string ColourCode(uint8_t attribute) {
    return std::string{'\0', static_cast<char>(attribute)};
}

inline constexpr char kWideChar = '\0';  // after 00h: a UTF-8 character follows

// The bytes of the UTF-8 sequence that starts with this byte (1 for a byte that starts none).
constexpr size_t Utf8SequenceLength(char lead) noexcept {
    const auto b = static_cast<uint8_t>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}
// U+0300 to U+036F, the combining marks, are CC 80 to CD AF in UTF-8.
constexpr bool IsCombiningMark(std::string_view utf8) noexcept {
    if (utf8.size() < 2) return false;
    const auto lead = static_cast<uint8_t>(utf8[0]), next = static_cast<uint8_t>(utf8[1]);
    return lead == 0xCC || (lead == 0xCD && next < 0xB0);
}

// How a length counts the colour codes: as the cells they take (none), or as their bytes.
enum class ColourCodes : uint8_t { Skipped, Counted };

// A character beyond code page 437 counts as one, a combining one as none.
constexpr size_t LengthOf(ColourText text, ColourCodes colour_codes) noexcept {
    size_t length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0' && i + 2 < text.size() && text[i + 1] == kWideChar) {
            const std::string_view utf8 = text.substr(i + 2);
            if (!IsCombiningMark(utf8)) ++length;
            i += 1 + Utf8SequenceLength(utf8[0]);
        } else if (text[i] != '\0') {
            ++length;
        } else {
            if (colour_codes == ColourCodes::Counted) length += std::min<size_t>(2, text.size() - i);
            ++i;
        }
    }
    return length;
}

// Cells the text covers on screen.
constexpr size_t VisibleLength(ColourText text) noexcept {
    return LengthOf(text, ColourCodes::Skipped);
}
// The length windows are centred and sized by: colour codes included, as the program always
// counted them.
constexpr size_t ByteLength(ColourText text) noexcept {
    return LengthOf(text, ColourCodes::Counted);
}

namespace colour_text_detail {

// Never defined: reaching one of these while a literal is compiled stops the compilation with
// the function's name as the message.
void ColourCodeMustBeTwoHexDigitsInBraces();
void ColourTextLongerThan255Bytes();

template <size_t N>
struct Source {
    char chars[N]{};
    consteval Source(const char (&s)[N]) { std::copy_n(s, N, chars); }
    consteval size_t Length() const { return N - 1; }  // without the terminating 00h
};

consteval uint8_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    ColourCodeMustBeTwoHexDigitsInBraces();
    return 0;
}

// Walks the literal, calling emit(byte) for every byte of the encoded text.
template <size_t N, class Emit>
consteval void Walk(const Source<N>& s, Emit emit) {
    for (size_t i = 0; i < s.Length(); ++i) {
        const char c = s.chars[i];
        if (c == '}') ColourCodeMustBeTwoHexDigitsInBraces();
        if (c != '{') {
            emit(c);
            continue;
        }
        if (i + 3 >= s.Length() || s.chars[i + 3] != '}') ColourCodeMustBeTwoHexDigitsInBraces();
        emit('\0');
        emit(static_cast<char>(HexDigit(s.chars[i + 1]) * 16 + HexDigit(s.chars[i + 2])));
        i += 3;
    }
}

template <size_t N>
consteval size_t EncodedSize(const Source<N>& s) {
    size_t size = 0;
    Walk(s, [&size](char) { ++size; });
    if (size > kMaxColourTextBytes) ColourTextLongerThan255Bytes();
    return size;
}

template <Source S>
consteval std::array<char, EncodedSize(S)> Encode() {
    std::array<char, EncodedSize(S)> bytes{};
    size_t at = 0;
    Walk(S, [&](char c) { bytes[at++] = c; });
    return bytes;
}

// One copy of every encoded literal, so that the views handed out stay valid for the whole run.
template <Source S>
inline constexpr auto kEncoded = Encode<S>();

}  // namespace colour_text_detail

template <colour_text_detail::Source S>
consteval ColourText operator""_ct() {
    return {colour_text_detail::kEncoded<S>.data(), colour_text_detail::kEncoded<S>.size()};
}

}  // namespace kelmo
