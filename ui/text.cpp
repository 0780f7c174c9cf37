/*
 * Formats numbers and byte counts for fixed-width fields, takes names apart, and turns host or
 * calculator text into the screen's byte strings. Host text is decoded in HostTextCells, one
 * sequence at a time, and passes through ScreenChar, which picks a code page byte, an escaped
 * character or "?". Calculator codes take their own path through CalcText and TiGlyphOf. Both
 * paths share WideChar for the escape, which spends several bytes on one cell, so the size of such
 * a string is not its width on the screen. The functions keep no state between calls.
 */
#include "ui/text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "formats/ti_chars.h"
#include "platform/cp437.h"
#include "ui/colour_text.h"
#include "unicode/utf8.h"

namespace kelmo {
namespace {

// The decimal digits of |value|, least significant first, at least one.
std::string ReversedDigits(int64_t value) {
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose positive
    // counterpart int64_t cannot hold.
    uint64_t magnitude =
        value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    do {
        digits += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return digits;
}

// Counts bytes as cells, so it suits plain text without escapes. A width of zero or less adds no
// padding; cast directly to size_t, a negative one would become a huge count.
std::string RightAligned(int width, std::string text) {
    const size_t cells = width > 0 ? static_cast<size_t>(width) : 0;
    if (text.size() < cells) text.insert(0, cells - text.size(), ' ');
    return text;
}

std::string MapChars(std::string_view text, uint8_t (*map)(uint8_t) noexcept) {
    std::string out(text);
    // The cast to uint8_t comes first because char may be signed, and the map expects codes 0 to
    // 255.
    for (char& c : out) c = static_cast<char>(map(static_cast<uint8_t>(c)));
    return out;
}

// The calculator's two characters that terminals draw two cells wide (emoji), and the narrow
// ones a cell shows for them: the small square ◾ as ▪, the anchor ⚓ as the dagger †.
constexpr std::pair<char32_t, char32_t> kNarrowForms[] = {{0x25FE, 0x25AA}, {0x2693, 0x2020}};

// A character in a cell of its own kind, which shows its nearest ASCII form without UTF-8.
std::string WideChar(char32_t code_point) {
    for (const auto& [wide, narrow] : kNarrowForms) {
        if (code_point == wide) code_point = narrow;
    }
    // The brace list keeps the leading zero byte; a string built from a C literal would end there.
    return std::string{'\0', kWideChar} + Utf8Of(code_point);
}

}  // namespace

std::string NumStr(int width, int64_t value) {
    const std::string digits = ReversedDigits(value);
    // The sign is joined to the digits before padding, so it stands right beside them: -42 in 6
    // cells is three blanks and "-42".
    return RightAligned(width,
                        (value < 0 ? "-" : "") + std::string(digits.rbegin(), digits.rend()));
}

std::string NumStrSep(int64_t value) {
    const std::string digits = ReversedDigits(value);
    std::string text = value < 0 ? "-" : "";
    for (size_t left = digits.size(); left > 0; --left) {
        text += digits[left - 1];
        // After this digit, left - 1 digits remain, and a comma goes in when they form whole
        // groups. 1234567 gets one with 6 and with 3 remaining, giving "1,234,567"; the test for 0
        // keeps one off the end.
        if (left - 1 != 0 && (left - 1) % 3 == 0) text += ',';
    }
    return text;
}

std::string ByteCountIn(int width, int64_t bytes) {
    const std::string exact = NumStr(width, bytes);
    // A negative count stays in digits even when it widens the field, since the scaling below
    // works on an unsigned magnitude.
    if (static_cast<int64_t>(exact.size()) <= width || bytes < 0) return exact;
    constexpr std::array<const char*, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
    const auto magnitude = static_cast<uint64_t>(bytes);
    uint64_t unit_bytes = 1000;
    std::string text;
    for (const char* unit : kUnits) {
        // Tenths of the unit, rounded by adding half a tenth first. 15,360,240 in 7 cells gives
        // 153602 tenths, "15360.2 KB", which is too wide, then 154 tenths, "15.4 MB", which fits.
        const uint64_t tenths = (magnitude + unit_bytes / 20) / (unit_bytes / 10);
        text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit;
        // A unit that shows the count below 1000 is the last: a larger one would show 0.x.
        if (static_cast<int64_t>(text.size()) <= width || tenths < 10'000) break;
        // The limit is tested on the rounded tenths, so 999,950 in 5 cells moves on from "1000.0
        // KB" to "1.0 MB". PB is the last unit whatever the count, so the largest int64_t reads
        // "9223.4 PB".
        unit_bytes *= 1000;
    }
    return RightAligned(width, text);
}

std::string UpperCase(std::string_view text) {
    return MapChars(text, UpCaseChar);
}
std::string LowerCase(std::string_view text) {
    return MapChars(text, LoCaseChar);
}

std::string TrimRight(std::string_view text) {
    const size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, end + 1));
}

std::string FileExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string{} : std::string(name.substr(dot + 1));
}

// Cuts at the first dot while FileExtension cuts at the last: "a.b.c" gives "a" and "c", so the
// two together need not rebuild the name.
std::string FileBaseName(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}

std::string Quoted(std::string_view text) {
    return '"' + std::string(text) + '"';
}

std::string CharsToString(std::span<const uint8_t> chars, size_t max_length) {
    // The minimum is needed because first() requires a count no larger than the span.
    const auto limit = chars.first(std::min(max_length, chars.size()));
    const auto end = std::find(limit.begin(), limit.end(), uint8_t{0});
    return std::string(limit.begin(), end);
}

std::string ScreenChar(char32_t code_point) {
    // Control characters are refused before the code page lookup, so the result for them does not
    // depend on that table.
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return "?";
    if (const auto ch = UnicodeToCp437(code_point)) return std::string(1, static_cast<char>(*ch));
    // Must come before DrawnInOneCell, which refuses both of these wide characters and would turn
    // them into "?".
    for (const auto& [wide, narrow] : kNarrowForms) {
        if (code_point == wide) return WideChar(narrow);
    }
    return DrawnInOneCell(code_point) ? WideChar(code_point) : "?";
}

char AsciiFormOf(char32_t code_point) noexcept {
    // The calculator's set is asked first, so a character in both sets takes the calculator's
    // ASCII form.
    if (const auto code = TiCodeOf(code_point)) return TiAsciiOf(*code);
    if (const auto ch = UnicodeToCp437(code_point)) return Cp437ToAscii(*ch);
    return '?';
}

std::vector<std::string> HostTextCells(std::string_view utf8) {
    std::vector<std::string> cells;
    while (!utf8.empty()) {
        const Utf8Decoded d = DecodeUtf8At(utf8);
        if (d.length == 0) {
            cells.emplace_back("?");
        } else if (IsLatinCombiningMark(d.code_point) && !cells.empty()) {
            // The mark joins the previous element, so "e" followed by U+0301 is one cell. It goes
            // to WideChar directly, because DrawnInOneCell refuses combining marks. A mark that
            // opens the text has no cell to join and takes the ScreenChar branch.
            cells.back() += WideChar(d.code_point);
        } else {
            cells.push_back(ScreenChar(d.code_point));
        }
        // An invalid byte is skipped alone and decoding resumes at the next one, so a cut-off
        // sequence does not swallow the valid character after it.
        utf8.remove_prefix(d.length == 0 ? 1 : d.length);
    }
    return cells;
}

std::string HostText(std::string_view utf8) {
    std::string text;
    for (const std::string& cell : HostTextCells(utf8)) text += cell;
    return text;
}

std::string CalcText(std::string_view codes) {
    constexpr char32_t kControlPictures = 0x2400;
    std::string text;
    for (const char c : codes) {
        const auto code = static_cast<uint8_t>(c);
        if (code >= 0x20 && code < 0x7F) {
            text += c;
            continue;
        }
        // Each in a cell of its own kind, so that without UTF-8 it shows the calculator's
        // nearest ASCII form (é as e, α as a) rather than the PC's.
        const TiGlyph glyph = TiGlyphOf(code);
        // A base below 20h moves into the control pictures, 0Ah becoming U+240A. Other ASCII bases
        // stay single bytes, and the rest are escaped.
        text += glyph.base < 0x20 ? WideChar(kControlPictures + glyph.base)
                                  : glyph.base < 0x80 ? std::string(1, static_cast<char>(glyph.base))
                                                      : WideChar(glyph.base);
        if (glyph.mark != 0) text += WideChar(glyph.mark);
    }
    return text;
}

}  // namespace kelmo
