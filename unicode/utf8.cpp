#include "unicode/utf8.h"

#include <cstdint>

namespace kelmo {

void AppendUtf8(std::string& out, char32_t cp) {
    auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    const auto c = static_cast<uint32_t>(cp);
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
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
    char32_t cp = 0, lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, lowest = 0x10000;
    } else {
        return {};
    }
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
        text.remove_prefix(d.length);
    }
    return true;
}

std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order) {
    constexpr char32_t kReplacement = 0xFFFD;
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
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
            i += 2;
        } else {
            AppendUtf8(out, is_high(u) || is_low(u) ? kReplacement : u);
        }
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}

}  // namespace kelmo
