/*
 * Orders code point and code pairs, then finds a code by binary search, which is only right on a
 * list already sorted by code point.
 */
#include "unicode/code_table.h"

#include <algorithm>

namespace kelmo {

std::vector<CodeOfCodePoint> SortedByCodePoint(std::vector<CodeOfCodePoint> entries) {
    // Stable, so when codes share a code point the earliest entry stays first, and FindCode
    // returns that one.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CodeOfCodePoint& a, const CodeOfCodePoint& b) {
                         return a.code_point < b.code_point;
                     });
    return entries;
}

std::optional<uint8_t> FindCode(const std::vector<CodeOfCodePoint>& reverse,
                                char32_t code_point) noexcept {
    const auto it = std::lower_bound(
        reverse.begin(), reverse.end(), code_point,
        [](const CodeOfCodePoint& e, char32_t cp) { return e.code_point < cp; });
    if (it == reverse.end() || it->code_point != code_point) return std::nullopt;
    return it->code;
}

}  // namespace kelmo
