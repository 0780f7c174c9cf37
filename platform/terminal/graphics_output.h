// The 320 x 200 graphics frame in a terminal: as sixel or kitty pixels where the terminal has
// them, otherwise as braille cells of 2 x 4 dots.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics_frame.h"
#include "platform/mouse_driver.h"
#include "platform/terminal/grid_writer.h"

namespace kelmo {

enum class PixelProtocol : uint8_t { Braille, Sixel, Kitty };

// A block of terminal cells from the top left corner.
struct CellArea {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const CellArea&, const CellArea&) = default;
};

// The cells that show the frame on a terminal of this size: braille dots 1:1 where there is
// room (160 x 50 cells), scaled down to fit otherwise; pixels over the 80 x 25 of the page.
CellArea GraphicsArea(PixelProtocol protocol, int columns, int rows);

// One colour index per pixel, row after row, as braille cells over the area; the cell under
// the mouse pointer, when it is shown, has its colours inverted. Without UTF-8 the dots become
// ASCII shades.
CellGrid BrailleGrid(std::span<const uint8_t> pixels, const Palette& palette, CellArea area,
                     std::optional<MouseReport> pointer, bool utf8, bool truecolor);

// The frame scaled to width x height pixels, as a sixel image.
std::string SixelImage(std::span<const uint8_t> pixels, const Palette& palette, int width,
                       int height);

// The frame as a kitty image that the terminal scales over the area; it replaces the image
// shown before, and leaves the cursor where it was.
std::string KittyImage(std::span<const uint8_t> pixels, const Palette& palette, CellArea area);
inline constexpr const char* kKittyDeleteImages = "\x1b_Ga=d,d=A,q=2\x1b\\";

// A palette entry's 6-bit components widened to 8 bits.
uint8_t Widen6(uint8_t component) noexcept;

}  // namespace kelmo
