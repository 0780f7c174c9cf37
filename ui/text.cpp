#include "ui/text.h"

#include <algorithm>
#include <array>

namespace kelmo {
namespace {

// The decimal digits of |value|, least significant first, at least one.
std::string ReversedDigits(int64_t value) {
    uint64_t magnitude =
        value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    do {
        digits += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return digits;
}

std::string RightAligned(int width, std::string text) {
    const size_t cells = width > 0 ? static_cast<size_t>(width) : 0;
    if (text.size() < cells) text.insert(0, cells - text.size(), ' ');
    return text;
}

std::string MapChars(std::string_view text, uint8_t (*map)(uint8_t) noexcept) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(map(static_cast<uint8_t>(c)));
    return out;
}

}  // namespace

std::string NumStr(int width, int64_t value) {
    const std::string digits = ReversedDigits(value);
    return RightAligned(width,
                        (value < 0 ? "-" : "") + std::string(digits.rbegin(), digits.rend()));
}

std::string NumStrSep(int64_t value) {
    const std::string digits = ReversedDigits(value);
    std::string text = value < 0 ? "-" : "";
    for (size_t left = digits.size(); left > 0; --left) {
        text += digits[left - 1];
        if (left - 1 != 0 && (left - 1) % 3 == 0) text += ',';
    }
    return text;
}

std::string ByteCountIn(int width, int64_t bytes) {
    const std::string exact = NumStr(width, bytes);
    if (static_cast<int64_t>(exact.size()) <= width || bytes < 0) return exact;
    constexpr std::array<const char*, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
    const auto magnitude = static_cast<uint64_t>(bytes);
    uint64_t unit_bytes = 1000;
    std::string text;
    for (const char* unit : kUnits) {
        const uint64_t tenths = (magnitude + unit_bytes / 20) / (unit_bytes / 10);
        text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit;
        // A unit that shows the count below 1000 is the last: a larger one would show 0.x.
        if (static_cast<int64_t>(text.size()) <= width || tenths < 10'000) break;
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

}  // namespace kelmo
