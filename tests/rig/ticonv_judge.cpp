#include "tests/rig/ticonv_judge.h"

#include <tilp2/charset.h>

#include <vector>

#include "unicode/utf8.h"

namespace kelmo::test {
namespace {

// libticonv writes the two characters beyond the 16-bit plane, 𝖤 (95h) and 𝒊 (97h), with the
// high surrogate D875h where their own is D835h (the low surrogates are right); the judge reads
// and writes them as libticonv means them.
constexpr char16_t kMeantHigh = 0xD835, kWrittenHigh = 0xD875;

std::u32string FromUtf16(const unsigned short* units) {
    std::u32string out;
    for (size_t i = 0; units[i] != 0; ++i) {
        char16_t unit = units[i];
        if (unit == kWrittenHigh) unit = kMeantHigh;
        if (unit >= 0xD800 && unit < 0xDC00 && units[i + 1] != 0) {
            out += char32_t(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            out += char32_t(unit);
        }
    }
    return out;
}

std::vector<unsigned short> ToUtf16(std::string_view utf8) {
    std::vector<unsigned short> units;
    while (!utf8.empty()) {
        const Utf8Decoded d = DecodeUtf8At(utf8);
        const char32_t cp = d.length == 0 ? U'?' : d.code_point;
        utf8.remove_prefix(d.length == 0 ? 1 : d.length);
        if (cp < 0x10000) {
            units.push_back(static_cast<unsigned short>(cp));
            continue;
        }
        const char32_t v = cp - 0x10000;
        char16_t high = static_cast<char16_t>(0xD800 + (v >> 10));
        if (high == kMeantHigh) high = kWrittenHigh;
        units.push_back(high);
        units.push_back(static_cast<unsigned short>(0xDC00 + (v & 0x3FF)));
    }
    units.push_back(0);
    return units;
}

}  // namespace

std::u32string JudgeUnicodeOf(std::string_view codes) {
    const std::string ti(codes);
    std::vector<unsigned short> utf16(ti.size() * 2 + 1, 0);
    ticonv_ti9x_to_utf16(ti.c_str(), utf16.data());
    return FromUtf16(utf16.data());
}

std::string JudgeUtf8Of(std::string_view codes) {
    std::string out;
    for (char32_t cp : JudgeUnicodeOf(codes)) AppendUtf8(out, cp);
    return out;
}

std::string JudgeCodesOf(std::string_view utf8) {
    const std::vector<unsigned short> utf16 = ToUtf16(utf8);
    std::string ti(utf16.size() + 1, '\0');
    ticonv_utf16_to_ti9x(utf16.data(), ti.data());
    return ti.substr(0, ti.find('\0'));
}

}  // namespace kelmo::test
