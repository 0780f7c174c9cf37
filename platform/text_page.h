// The PC's colour text page: 80 x 25 cells of a character and an attribute. A cell holds a code
// page 437 character, as the PC's own screens are made of, or a character beyond it (one of the
// calculator's), given by its Unicode code point.
#pragma once

#include <array>
#include <cstdint>

namespace kelmo {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

struct VideoCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;  // low nibble foreground, high nibble background
    // The character beyond code page 437, 0 for none; ch then holds its nearest ASCII form.
    // mark: a combining character drawn over it (the bar of x̄), or 0.
    char32_t wide = 0;
    char32_t mark = 0;
    friend bool operator==(const VideoCell&, const VideoCell&) = default;
};

struct TextPage {
    std::array<VideoCell, kTextColumns * kTextRows> cells{};

    VideoCell& At(int column, int row) { return cells[row * kTextColumns + column]; }
    const VideoCell& At(int column, int row) const { return cells[row * kTextColumns + column]; }
    void Clear(uint8_t attr = 0x07) { cells.fill(VideoCell{' ', attr}); }
};

enum class VideoMode : uint8_t { Text = 0x03, Graphics = 0x13 };
enum class CursorShape : uint8_t { Underline, Hidden };

// What the video BIOS keeps besides the page: the mode and the hardware cursor.
struct VideoState {
    VideoMode mode = VideoMode::Text;
    int cursor_column = 0;
    int cursor_row = 0;
    CursorShape cursor_shape = CursorShape::Underline;
};

}  // namespace kelmo
