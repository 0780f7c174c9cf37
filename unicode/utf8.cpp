/*
 * Writes and reads UTF-8, converts UTF-16 to it, and sorts characters into classes by range
 * tables. DecodeUtf8At does all the checking of UTF-8, and IsValidUtf8 just repeats it to the end
 * of the text. AppendUtf8 does the writing for both Utf8Of and Utf16ToUtf8 and checks nothing, so
 * its callers answer for the code point. DrawnInOneCell combines both range tables, while
 * IsControlOrFormat uses only the first.
 */
#include "unicode/utf8.h"

#include <cstdint>
#include <span>

namespace kelmo {

void AppendUtf8(std::string& out, char32_t cp) {
    auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    const auto c = static_cast<uint32_t>(cp);
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        // The lead byte carries the high bits and each following byte six more: U+00E9 becomes C3
        // A9.
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

std::string Utf8Of(char32_t code_point) {
    std::string out;
    AppendUtf8(out, code_point);
    return out;
}

Utf8Decoded DecodeUtf8At(std::string_view s) noexcept {
    const auto byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    // lowest is the smallest code point that needs the chosen length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    char32_t cp = 0, lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, lowest = 0x10000;
    } else {
        // A continuation byte, or F8h and above, cannot begin a sequence.
        return {};
    }
    // Must precede the loop, which reads up to length bytes without looking at the size again.
    if (s.size() < length) return {};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

bool IsValidUtf8(std::string_view text) noexcept {
    while (!text.empty()) {
        const Utf8Decoded d = DecodeUtf8At(text);
        if (d.length == 0) return false;
        // A valid sequence is at least one byte long, so the loop always moves forward; an empty
        // text counts as valid.
        text.remove_prefix(d.length);
    }
    return true;
}

std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order) {
    constexpr char32_t kReplacement = 0xFFFD;
    // Reads two bytes at i without a bounds check; the conditions on i + 1 and i + 3 in the loop
    // protect it.
    const auto unit = [&](size_t i) {
        const auto first = static_cast<uint8_t>(bytes[i]), second = static_cast<uint8_t>(bytes[i + 1]);
        return order == ByteOrder::BigEndian ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
    };
    const auto is_high = [](char32_t u) { return u >= 0xD800 && u < 0xDC00; };
    const auto is_low = [](char32_t u) { return u >= 0xDC00 && u < 0xE000; };
    std::string out;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        if (is_high(u) && i + 3 < bytes.size() && is_low(unit(i + 2))) {
            // Each half of a pair gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200, U+1F600.
            // The extra step below then passes over the low half.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
            i += 2;
        } else {
            // Only the lone surrogate is replaced; the unit after it is read afresh on the next
            // turn.
            AppendUtf8(out, is_high(u) || is_low(u) ? kReplacement : u);
        }
    }
    // After an odd number of bytes, i stops on the last one, which has no partner.
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}

namespace {

struct Range {
    char32_t first, last;
};

// Kept apart from the table below because IsControlOrFormat must not report wide characters or
// combining marks, which are legitimate text.
constexpr Range kControlOrFormat[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x206F}, {0xD800, 0xDFFF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    {0xE0000, 0xE0FFF},
};

// Combining marks, and the wide and emoji blocks.
constexpr Range kNotOneCell[] = {
    {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489},
    {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0E31, 0x0E3A},
    {0x1100, 0x115F}, {0x180B, 0x180D}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x20D0, 0x20FF}, {0x231A, 0x231B}, {0x2329, 0x232A},
    {0x23E9, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26FD}, {0x2705, 0x2705},
    {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274E}, {0x2753, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B55}, {0x2E80, 0x303E},
    {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE00, 0xFE0F}, {0xFE10, 0xFE19},
    {0xFE20, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
    {0x1F000, 0x1FAFF}, {0x20000, 0x3FFFD},
};

// Both ends of a range belong to it. The scan is linear, so the tables need not be in order.
bool InRanges(std::span<const Range> ranges, char32_t code_point) noexcept {
    for (const Range& r : ranges) {
        if (code_point >= r.first && code_point <= r.last) return true;
    }
    return false;
}

}  // namespace

bool IsControlOrFormat(char32_t code_point) noexcept {
    // Values beyond the last code point count as control characters, so DrawnInOneCell refuses
    // them too.
    return InRanges(kControlOrFormat, code_point) || code_point > 0x10FFFF;
}

bool DrawnInOneCell(char32_t code_point) noexcept {
    return !IsControlOrFormat(code_point) && !InRanges(kNotOneCell, code_point);
}

// Narrower than the marks in kNotOneCell: HostTextCells attaches these to the previous cell, while
// one such as U+20D0 becomes "?".
bool IsLatinCombiningMark(char32_t code_point) noexcept {
    return code_point >= 0x0300 && code_point <= 0x036F;
}

}  // namespace kelmo
