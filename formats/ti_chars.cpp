/*
 * Converts between the calculator's one-byte codes and Unicode, ASCII and UTF-8. One table of 256
 * code points serves both directions: it is indexed directly for reading a code, and a reverse
 * table built from it finds the code of a character. Two codes, x̄ and ȳ, are a letter plus a
 * combining overline, so each direction treats them apart from the rest. The UTF-8 reader stops at
 * the first character it cannot convert, and the file name reader builds on it by replacing that
 * character and starting again behind it.
 */
#include "formats/ti_chars.h"

#include <algorithm>
#include <array>

#include "unicode/code_table.h"
#include "unicode/utf8.h"

namespace kelmo {
namespace {

constexpr char32_t kCombiningOverline = 0x0305;
// The two codes whose table entry holds only the base letter; the overline is added by TiGlyphOf.
constexpr uint8_t kXBar = 0x9A, kYBar = 0x9B;

// 00h..7Fh: 01h..0Dh are the control characters (but for 0Bh), 0Eh..1Fh the calculator's
// symbols, then ASCII up to the diamond at 7Fh. 80h..FFh: the Greek letters and mathematical
// signs up to A0h, then Latin-1 but for the root sign, the minus and the superscript plus.
constexpr std::array<char32_t, 256> kUnicode = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,    // 00
    0x0008, 0x0009, 0x000A, 0x2934, 0x000C, 0x000D, 0x2693, 0x2713,    // 08
    0x25FE, 0x25C2, 0x25B8, 0x25B4, 0x25BE, 0x2190, 0x2192, 0x2191,    // 10
    0x2193, 0x25C0, 0x25B6, 0x2B06, 0x222A, 0x2229, 0x2282, 0x2208,    // 18
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,                    // 20
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,                    // 28
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,                    // 30
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,                    // 38
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,                    // 40
    0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,                    // 48
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,                    // 50
    0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,                    // 58
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,                    // 60
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,                    // 68
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,                    // 70
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x25C6,                  // 78
    0x03B1, 0x03B2, 0x0393, 0x03B3, 0x0394, 0x03B4, 0x03B5, 0x03B6,    // 80 α β Γ γ Δ δ ε ζ
    0x03B8, 0x03BB, 0x03BE, 0x03A0, 0x03C0, 0x03C1, 0x03A3, 0x03C3,    // 88 θ λ ξ Π π ρ Σ σ
    0x03C4, 0x03C6, 0x03C8, 0x03A9, 0x03C9, 0x1D5A4, 0x212F, 0x1D48A,  // 90 τ φ ψ Ω ω E e i
    0x02B3, 0x22BA, 0x0078, 0x0079, 0x2264, 0x2260, 0x2265, 0x2220,    // 98 r T x̄ ȳ ≤ ≠ ≥ ∠
    0x2026, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,    // A0
    0x221A, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x2212, 0x00AE, 0x00AF,    // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,    // B0
    0x207A, 0x00B9, 0x00BA, 0x00BB, 0x2202, 0x222B, 0x221E, 0x00BF,    // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,    // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,    // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,    // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,    // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,    // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,    // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,    // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,    // F8
};

// The nearest ASCII forms of 00h..1Fh and 7Fh..FFh.
constexpr std::string_view kAsciiLow = "????????????????#<>^v<>^v<>^U?ce";
// Begins at 7Fh, so a code's place is the code less 7Fh: 9Ah is at 27, an "x".
constexpr std::string_view kAsciiHigh =
    "?"                   // 7F
    "abGgDdez?l?PprSs"    // 80
    "tf?OwEeirTxy<#>?"    // 90
    ".!cL?Y|S?ca<--R-"    // A0
    "o+23'u?.+1o>d???"    // B0
    "AAAAAAACEEEEIIII"    // C0
    "DNOOOOOxOUUUUY?s"    // D0
    "aaaaaaaceeeeiiii"    // E0
    "dnooooo/ouuuuy?y";   // F0
// With the 95 codes from 20h to 7Eh, which stand for themselves, 32 and 129 make up all 256, so
// TiAsciiOf cannot index past either string.
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 129);

// The single code points; x̄ and ȳ are pairs and stay out, as does 00h.
const std::vector<CodeOfCodePoint>& ReverseTable() {
    // Built at the first call and kept for the later ones. Were 9Ah and 9Bh let in, plain x and y
    // would each have two codes, as the table gives those letters as their bases.
    static const std::vector<CodeOfCodePoint> table = ReverseCodeTable(
        kUnicode, [](uint8_t code) { return code == 0 || code == kXBar || code == kYBar; });
    return table;
}

// Each capital's small letter lies 20h higher. The multiplication sign at D7h sits among the
// capitals and the division sign at F7h among the small letters, so both are left out. DFh and FFh
// fall outside the two ranges, having no partner in this set.
bool IsLatinCapital(uint8_t code) noexcept {
    return code >= 0xC0 && code <= 0xDE && code != 0xD7;
}
bool IsLatinSmall(uint8_t code) noexcept {
    return code >= 0xE0 && code <= 0xFE && code != 0xF7;
}

}  // namespace

TiGlyph TiGlyphOf(uint8_t code) noexcept {
    if (code == kXBar || code == kYBar) return {kUnicode[code], kCombiningOverline};
    return {kUnicode[code], 0};
}

std::optional<uint8_t> TiCodeOf(char32_t code_point) noexcept {
    return FindCode(ReverseTable(), code_point);
}

// Without a mark this is the plain lookup. The overline is the only mark accepted, and only on
// small x and y: a capital X with an overline has no code.
std::optional<uint8_t> TiCodeOf(char32_t base, char32_t mark) noexcept {
    if (mark == 0) return TiCodeOf(base);
    if (mark != kCombiningOverline) return std::nullopt;
    if (base == 'x') return kXBar;
    if (base == 'y') return kYBar;
    return std::nullopt;
}

char TiAsciiOf(uint8_t code) noexcept {
    if (code < 0x20) return kAsciiLow[code];
    if (code < 0x7F) return static_cast<char>(code);
    return kAsciiHigh[code - 0x7F];
}

// Judged by the Unicode value, not by the code: 0Bh is an arrow in the table and so no control
// character, while 00h counts as one.
bool TiIsControl(uint8_t code) noexcept {
    return kUnicode[code] < 0x20;
}

std::string TiToUtf8(std::string_view codes) {
    std::string out;
    out.reserve(codes.size());
    for (char c : codes) {
        const TiGlyph glyph = TiGlyphOf(static_cast<uint8_t>(c));
        AppendUtf8(out, glyph.base);
        if (glyph.mark != 0) AppendUtf8(out, glyph.mark);
    }
    return out;
}

TiText TiFromUtf8(std::string_view utf8) {
    TiText text;
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Decoded d = DecodeUtf8At(utf8.substr(at));
        // Ends the reading with `unmapped` left at 0, both for bytes that do not decode and for
        // U+0000, which would end a calculator text early.
        if (d.length == 0 || d.code_point == 0) {
            text.stopped_at = at;
            return text;
        }
        // x̄ and ȳ: the letter and the overline after it are one code.
        const std::string_view rest = utf8.substr(at + d.length);
        const Utf8Decoded next = rest.empty() ? Utf8Decoded{} : DecodeUtf8At(rest);
        // The test for the overline is needed beside the pair: with a mark of 0 TiCodeOf returns
        // the base's own code, which must not pass for a pair. An overline after any other letter
        // is left for the next round, where it is looked up by itself.
        if (const auto pair = TiCodeOf(d.code_point, next.code_point);
            next.code_point == kCombiningOverline && pair) {
            text.codes.push_back(static_cast<char>(*pair));
            // For x̄ this skips 3 bytes, one for the letter and two for the overline.
            at += d.length + next.length;
            continue;
        }
        const std::optional<uint8_t> code = TiCodeOf(d.code_point);
        // The codes found so far are kept: "a€" gives "a", `stopped_at` 1 and `unmapped` U+20AC.
        if (!code) {
            text.stopped_at = at;
            text.unmapped = d.code_point;
            return text;
        }
        text.codes.push_back(static_cast<char>(*code));
        at += d.length;
    }
    return text;
}

// Never fails: each round keeps what could be converted, puts one code in place of what could not,
// and removes at least one byte, so the loop ends. "a€b" becomes "a_b": the euro sign's 3 bytes go
// as one character.
std::string TiFromFileName(std::string_view utf8) {
    std::string codes;
    while (!utf8.empty()) {
        const TiText part = TiFromUtf8(utf8);
        codes += part.codes;
        if (part.whole()) break;
        // Decoded again to learn why the reading stopped: length 0 means a byte that is not UTF-8,
        // which is kept as a code and skipped alone.
        const Utf8Decoded d = DecodeUtf8At(utf8.substr(part.stopped_at));
        const bool not_utf8 = d.length == 0;
        codes.push_back(not_utf8 ? utf8[part.stopped_at] : '_');
        utf8.remove_prefix(part.stopped_at + (not_utf8 ? 1 : d.length));
    }
    return codes;
}

// Codes that are not capitals come back unchanged, the Greek letters among them; C9h (É) becomes
// E9h (é).
uint8_t TiLowerCase(uint8_t code) noexcept {
    if ((code >= 'A' && code <= 'Z') || IsLatinCapital(code)) return static_cast<uint8_t>(code + 0x20);
    return code;
}

uint8_t TiUpperCase(uint8_t code) noexcept {
    if ((code >= 'a' && code <= 'z') || IsLatinSmall(code)) return static_cast<uint8_t>(code - 0x20);
    return code;
}

std::string TiLowerCase(std::string_view codes) {
    std::string out(codes);
    for (char& c : out) c = static_cast<char>(TiLowerCase(static_cast<uint8_t>(c)));
    return out;
}

std::string TiUpperCase(std::string_view codes) {
    std::string out(codes);
    for (char& c : out) c = static_cast<char>(TiUpperCase(static_cast<uint8_t>(c)));
    return out;
}

}  // namespace kelmo
