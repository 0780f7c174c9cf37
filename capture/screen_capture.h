// Screen Dump: the calculator's display fetched over the link, shown full screen in the
// 320 x 200 graphics mode with a Save and an Exit button, and saved as a BMP file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/calc_model.h"

#include "machine/heap.h"

namespace kelmo {

struct Machine;
struct Link;
struct ListsContext;
struct ArchiveContext;

// ScreenBitmap: 240 x 128 pixels, 30 bytes a row from the top, the most significant bit
// leftmost, 1 a dark pixel.
inline constexpr uint16_t kScreenBitmapWidth = 240;
inline constexpr uint16_t kScreenBitmapHeight = 128;
inline constexpr uint16_t kScreenBitmapBytes = kScreenBitmapWidth / 8 * kScreenBitmapHeight;

// What the model's display shows of a ScreenBitmap, in rows of width / 8 bytes: all of it on a
// TI-92, TI-92 Plus or Voyage 200, the top left 160 x 100 pixels on a TI-89.
struct ShownScreen {
    uint16_t width = kScreenBitmapWidth, height = kScreenBitmapHeight;
    std::vector<uint8_t> bytes;
};
ShownScreen ShownPart(std::span<const uint8_t> bitmap, CalcModel model);

// The viewer's colour registers: clear pixels take register 1, set pixels register 2.
inline constexpr uint8_t kClearPixelColour = 1, kSetPixelColour = 2;

// The screen request: SCR, the calculator's ACK, its display in one DATA packet, and the PC's
// ACK, between two resets of the lines. A display whose checksum fails is asked for again, at
// most twice. The length of the data received, with the block in `buffer`; 0 and nothing in
// `buffer` when no good DATA packet came. The outcome is in LinkError ("bad checksum" when the
// last display failed it too).
uint16_t RequestScreen(Link link, CountedBlock& buffer);

// Brings the main screen back in text mode; the shell gives it, since capture sits below it.
using MainScreenPainter = std::function<void()>;

// The Screen Dump command. A reply that is not one whole screen is refused with a message; the
// received block is released however the command ends.
void CaptureScreen(ArchiveContext& archive, const MainScreenPainter& draw_main_screen);

enum class ViewerChoice : uint8_t { kSave, kExit };

// The picture in graphics mode with its two buttons, in the display look, until Save or Exit
// is chosen by key or by the pointer; a left or right press on the picture changes the look.
// The screen stays in graphics mode. The bitmap is a whole ScreenBitmap.
ViewerChoice ViewScreenBitmap(Machine& m, std::span<const uint8_t> bitmap,
                              uint16_t width = kScreenBitmapWidth,
                              uint16_t height = kScreenBitmapHeight);

// The picture centred on the frame, one pixel in colour 1 (clear) or 2 (set) per bit; the
// bitmap holds width / 8 bytes for each of its rows.
void ShowScreenBitmap(Machine& m, uint16_t width, uint16_t height, std::span<const uint8_t> bitmap);
// Colour register `index` through the DAC's ports; components 0 to 63.
void SetPaletteEntry(Machine& m, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// A pixel off the frame is not drawn.
void PutPixel(Machine& m, int x, int y, uint8_t colour);
// The caption in white at (column, row) of the 40 x 25 text grid of the graphics mode, framed
// by lines in colour 15 whose corner pixels stay unset.
void DrawGraphicsButton(Machine& m, std::string_view caption, int column, int row);

// Save: the file browser in its bitmap mode, with the mask "*.BMP" while it runs; the mask
// then comes back, cut to its first 12 characters.
void SaveScreenBitmap(ArchiveContext& archive, std::span<const uint8_t> bitmap,
                      uint16_t width = kScreenBitmapWidth, uint16_t height = kScreenBitmapHeight);
// Where Save in the browser leads: a name from the browser's entry (the part before its first
// "."), else one asked for, and the overwrite question when the file exists and
// FILE_OVERWRITE_CONFIRM is on; Rename asks for a name again. A write that fails says why.
void SaveUnderChosenName(ListsContext& lists, std::span<const uint8_t> bitmap,
                         std::string_view browsed_name,
                         uint16_t width = kScreenBitmapWidth,
                         uint16_t height = kScreenBitmapHeight);
// The BMP file for a name: at most 8 characters of it in lower case, then ".bmp".
std::string BmpFileName(std::string_view name);

}  // namespace kelmo
