// The data block of a TEXT variable: four leading bytes, the count of the bytes after offset 5
// and the cursor offset (both big-endian), then the text, in which every line starts with a
// leading byte and a line ends with 0Dh; 00h ends the text and E0h, the type tag, the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmo::text_block {

inline constexpr std::size_t kCursorAt = 6;     // the cursor offset's two bytes
inline constexpr std::size_t kFirstTextAt = 9;  // after the first line's leading byte
inline constexpr std::size_t kOverhead = 11;    // the block around the text
inline constexpr std::size_t kMaxBlock = 0xFFFF;
inline constexpr std::size_t kMaxText = kMaxBlock - kOverhead;  // 65,524 bytes
inline constexpr uint8_t kLineEnd = 0x0D, kLeadingByte = 0x20, kTextEnd = 0x00, kTypeTag = 0xE0;

// The block around `text`: the bytes from offset 9 up to the text's end (lines joined by 0Dh
// and the next line's leading byte). The cursor offset counts from offset 8: 1 is the first
// text byte. The text must not be longer than kMaxText.
std::vector<uint8_t> MakeTextBlock(std::span<const uint8_t> text, uint16_t cursor_offset);

// The cursor offset of a block, when the block is long enough to hold one.
std::optional<uint16_t> CursorOffset(std::span<const uint8_t> block) noexcept;

// The text of a plain text file as a TEXT variable holds it: a line end (CR LF, or LF alone)
// becomes 0Dh followed by a leading byte. CR LF keeps its CR as that leading byte; a lone LF is
// given a blank, so that no character of the next line stands in its place.
std::vector<uint8_t> TextFromTxt(std::span<const uint8_t> file);

}  // namespace kelmo::text_block
