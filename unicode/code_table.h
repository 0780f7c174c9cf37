// A character set of one-byte codes, each a Unicode code point: the lookup from a code point
// back to its code, shared by the PC's code page and the calculator's character set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelmo {

struct CodeOfCodePoint {
    char32_t code_point = 0;
    uint8_t code = 0;
};

// The codes of the table sorted by their code points, without those that `leave_out` names.
template <class LeaveOut>
std::vector<CodeOfCodePoint> ReverseCodeTable(const std::array<char32_t, 256>& table,
                                              LeaveOut leave_out);
// The code of a code point in a table ReverseCodeTable made, if it holds one.
std::optional<uint8_t> FindCode(const std::vector<CodeOfCodePoint>& reverse,
                                char32_t code_point) noexcept;

std::vector<CodeOfCodePoint> SortedByCodePoint(std::vector<CodeOfCodePoint> entries);

template <class LeaveOut>
std::vector<CodeOfCodePoint> ReverseCodeTable(const std::array<char32_t, 256>& table,
                                              LeaveOut leave_out) {
    std::vector<CodeOfCodePoint> entries;
    for (int code = 0; code < 256; ++code) {
        if (!leave_out(static_cast<uint8_t>(code))) {
            entries.push_back({table[static_cast<size_t>(code)], static_cast<uint8_t>(code)});
        }
    }
    return SortedByCodePoint(std::move(entries));
}

}  // namespace kelmo
