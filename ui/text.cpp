#include "ui/text.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "formats/ti_chars.h"
#include "platform/cp437.h"
#include "ui/colour_text.h"
#include "unicode/utf8.h"

namespace kelmo {
namespace {

// The decimal digits of |value|, least significant first, at most max_digits of them and at
// least one.
std::string ReversedDigits(int64_t value, int max_digits) {
    uint64_t magnitude =
        value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    do {
        digits += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && static_cast<int>(digits.size()) < max_digits);
    return digits;
}

std::string MapChars(std::string_view text, uint8_t (*map)(uint8_t) noexcept) {
    std::string out(text);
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
    return std::string{'\0', kWideChar} + Utf8Of(code_point);
}

}  // namespace

std::string NumStr(int width, int64_t value) {
    if (width <= 0) return {};
    std::string text(static_cast<size_t>(width), ' ');
    const std::string digits = ReversedDigits(value, width);
    std::copy(digits.begin(), digits.end(), text.rbegin());
    if (value < 0 && digits.size() < text.size()) text[text.size() - digits.size() - 1] = '-';
    return text;
}

std::string NumStrSep(int max_digits, int64_t value) {
    const std::string digits = ReversedDigits(value, std::max(max_digits, 1));
    std::string text = value < 0 ? "-" : "";
    for (size_t left = digits.size(); left > 0; --left) {
        text += digits[left - 1];
        if (left - 1 != 0 && (left - 1) % 3 == 0) text += ',';
    }
    return text;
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

std::string FileBaseName(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}

std::string Quoted(std::string_view text) {
    return '"' + std::string(text) + '"';
}

std::string CharsToString(std::span<const uint8_t> chars, size_t max_length) {
    const auto limit = chars.first(std::min(max_length, chars.size()));
    const auto end = std::find(limit.begin(), limit.end(), uint8_t{0});
    return std::string(limit.begin(), end);
}

std::string ScreenChar(char32_t code_point) {
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return "?";
    if (const auto ch = UnicodeToCp437(code_point)) return std::string(1, static_cast<char>(*ch));
    for (const auto& [wide, narrow] : kNarrowForms) {
        if (code_point == wide) return WideChar(narrow);
    }
    return DrawnInOneCell(code_point) ? WideChar(code_point) : "?";
}

char AsciiFormOf(char32_t code_point) noexcept {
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
            cells.back() += WideChar(d.code_point);
        } else {
            cells.push_back(ScreenChar(d.code_point));
        }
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
        text += glyph.base < 0x20 ? WideChar(kControlPictures + glyph.base)
                                  : glyph.base < 0x80 ? std::string(1, static_cast<char>(glyph.base))
                                                      : WideChar(glyph.base);
        if (glyph.mark != 0) text += WideChar(glyph.mark);
    }
    return text;
}

}  // namespace kelmo
