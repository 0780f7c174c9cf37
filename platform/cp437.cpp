/*
 * Converts between code page 437 bytes, Unicode code points, UTF-8 and plain ASCII by table
 * lookup. One 256-entry table indexed by byte serves the forward direction; a copy sorted by code
 * point, made on first use, serves the reverse by binary search. The string conversions walk their
 * input and go through these single-character lookups. On the way to code page 437, whatever has
 * no match becomes a question mark instead of being dropped.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "unicode/utf8.h"

namespace kelmo {
namespace {

// 00h..1Fh show the PC's control-code glyphs, 7Fh the house; 80h..FFh the upper half.
constexpr std::array<char32_t, 256> kUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,                  // 20
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,                  // 28
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,                  // 30
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,                  // 38
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,                  // 40
    0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,                  // 48
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,                  // 50
    0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,                  // 58
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,                  // 60
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,                  // 68
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,                  // 70
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,                // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Stand-ins for the glyphs outside ASCII, 00h..1Fh and 7Fh..FFh.
constexpr std::string_view kAsciiLow = " @@vo%%*o0o%%nn*><|!Ps_|^v><L-^v";
// Indexed by ch - 7Fh, so it must keep exactly 129 characters: E1h, for instance, reads position
// 98, the B that opens the last row.
constexpr std::string_view kAsciiHigh =
    "^CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 7F..9F
    "aiounNao?--24!<>"                   // A0..AF
    "###||||++||+++++"                   // B0..BF
    "+-+|-+||++=+|=+="                   // C0..CF
    "==++++++++++#_||^"                  // D0..E0 (E0 last)
    "BGpSsmtFTOd8fen=+><()/=o..Vn2# ";  // E1..FF

// Reverse lookup: the table sorted by code point, built once.
struct ReverseEntry {
    char32_t code_point;
    uint8_t ch;
};

const std::array<ReverseEntry, 256>& ReverseTable() {
    static const std::array<ReverseEntry, 256> table = [] {
        std::array<ReverseEntry, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = {kUnicode[i], static_cast<uint8_t>(i)};
        // 00h shares U+0020 with the blank; the blank must win the reverse lookup.
        t[0].code_point = 0;
        // With entry 0 re-keyed, every code point in the table is different, so the sorted order
        // is fully determined and a search can match one entry at most.
        std::sort(t.begin(), t.end(),
                  [](const ReverseEntry& a, const ReverseEntry& b) { return a.code_point < b.code_point; });
        return t;
    }();
    return table;
}

constexpr char kNoGlyph = '?';

// The result may still lie below 20h when it stands for a picture: U+2665 gives 03h, while the
// control character U+0003 gives '?'.
uint8_t GlyphFor(char32_t cp) noexcept {
    if (cp < 0x20 || cp == 0x7F) return kNoGlyph;  // a control character never reaches a cell
    return UnicodeToCp437(cp).value_or(kNoGlyph);
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) noexcept { return kUnicode[ch]; }

std::optional<uint8_t> UnicodeToCp437(char32_t code_point) noexcept {
    // Entry 0 is keyed by code point 0 in the sorted table, so without this test a search for 0
    // would return 00h as if it were a match.
    if (code_point == 0) return std::nullopt;
    const auto& table = ReverseTable();
    auto it = std::lower_bound(
        table.begin(), table.end(), code_point,
        [](const ReverseEntry& e, char32_t cp) { return e.code_point < cp; });
    // lower_bound gives the first entry not below the code point, so equality must still be
    // checked: U+0100 lands on the entry for U+0192 and is rejected.
    if (it == table.end() || it->code_point != code_point) return std::nullopt;
    return it->ch;
}

char Cp437ToAscii(uint8_t ch) noexcept {
    // Printable ASCII, 20h..7Eh, stands for itself; the two strings cover the ranges on either
    // side of it.
    if (ch < 0x20) return kAsciiLow[ch];
    if (ch < 0x7F) return static_cast<char>(ch);
    return kAsciiHigh[ch - 0x7F];
}

char32_t CellGlyph(const VideoCell& cell) noexcept {
    // Zero in wide means that the cell is described by its code page 437 byte; otherwise wide
    // takes precedence over ch.
    if (cell.wide == 0) return Cp437ToUnicode(cell.ch);
    const bool control = cell.wide < 0x20 || (cell.wide >= 0x7F && cell.wide < 0xA0);
    return control ? char32_t{kNoGlyph} : cell.wide;
}

std::string Cp437ToUtf8(std::string_view cp437_text) {
    std::string out;
    // Only a lower bound: DBh becomes U+2588, which takes three bytes in UTF-8, so the string may
    // grow further.
    out.reserve(cp437_text.size());
    for (char c : cp437_text) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf8ToCp437(std::string_view utf8_text) {
    std::string out;
    out.reserve(utf8_text.size());
    while (!utf8_text.empty()) {
        const Utf8Decoded d = DecodeUtf8At(utf8_text);
        out.push_back(static_cast<char>(d.length == 0 ? kNoGlyph : GlyphFor(d.code_point)));
        // A length of 0 marks bytes that could not be decoded. Skipping a single byte then keeps
        // the loop moving and lets decoding resume at the next one.
        utf8_text.remove_prefix(d.length == 0 ? 1 : d.length);
    }
    return out;
}

}  // namespace kelmo
