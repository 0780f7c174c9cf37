// The 320 x 200 graphics frame of mode 13h, its 256-entry palette and an 8 x 8 text font.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelmo {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

// A palette entry as the VGA's colour registers hold it: 6 bits each, 0 to 63.
struct Rgb6 {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

using Palette = std::array<Rgb6, 256>;

// The palette that a mode set loads into the colour registers.
const Palette& StandardVgaPalette() noexcept;

// One 8 x 8 glyph, a byte per row, bit 7 the leftmost pixel; blank outside printable ASCII.
const std::array<uint8_t, 8>& FontGlyph(uint8_t ch) noexcept;

// The VGA's DAC write side: the index written to port 3C8h picks the first register, and the
// bytes written to 3C9h fill it red, green, blue, then go on to the next register.
inline constexpr uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr uint16_t kDacDataPort = 0x3C9;

struct DacWriter {
    uint8_t index = 0;
    uint8_t component = 0;  // 0 red, 1 green, 2 blue
};

struct GraphicsFrame {
    std::array<uint8_t, kFrameWidth * kFrameHeight> pixels{};
    Palette palette = StandardVgaPalette();
    DacWriter dac;

    uint8_t& At(int x, int y) { return pixels[y * kFrameWidth + x]; }
    uint8_t At(int x, int y) const { return pixels[y * kFrameWidth + x]; }
    void Reset() {
        pixels.fill(0);
        palette = StandardVgaPalette();
        dac = {};
    }
    // A write to the DAC's index port or its data port; components keep their low 6 bits.
    void DacOut(uint16_t port, uint8_t value) noexcept;
    // Writes text in the 8 x 8 font with its top left corner at the pixel (x, y), as the video
    // BIOS writes a string in graphics mode: set pixels in colour, the rest left as it was.
    void DrawText(int x, int y, std::string_view text, uint8_t colour);
};

}  // namespace kelmo
