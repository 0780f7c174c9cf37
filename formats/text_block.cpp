/*
 * Wraps text in the block of a TEXT variable, reads the cursor offset back from such a block, and
 * converts plain text files to the line form the block expects.
 */
#include "formats/text_block.h"

#include "formats/bytes.h"

namespace kelmo::text_block {
namespace {

constexpr uint8_t kLineFeed = 0x0A;

}  // namespace

std::vector<uint8_t> MakeTextBlock(std::span<const uint8_t> text, uint16_t cursor_offset) {
    std::vector<uint8_t> block(4, 0x00);
    block.reserve(text.size() + kOverhead);
    // Counts what follows offset 5: for n text bytes n + 5, being the cursor offset (2), the first
    // leading byte, and the two closing bytes.
    AppendU16BigEndian(block, static_cast<uint16_t>(text.size() + kOverhead - kCursorAt));
    AppendU16BigEndian(block, cursor_offset);
    block.push_back(kLeadingByte);
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(kTextEnd);
    block.push_back(kTypeTag);
    return block;
}

std::optional<uint16_t> CursorOffset(std::span<const uint8_t> block) noexcept {
    if (block.size() < kCursorAt + 2) return std::nullopt;
    return ReadU16BigEndian(block, kCursorAt);
}

std::vector<uint8_t> TextFromTxt(std::span<const uint8_t> file) {
    std::vector<uint8_t> text;
    text.reserve(file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] != kLineFeed) {
            text.push_back(file[i]);
            continue;
        }
        // A CR was already copied as the line end, so only the leading byte is still owed.
        const bool after_cr = i > 0 && file[i - 1] == kLineEnd;
        if (!after_cr) text.push_back(kLineEnd);
        text.push_back(after_cr ? kLineEnd : kLeadingByte);
    }
    return text;
}

}  // namespace kelmo::text_block
