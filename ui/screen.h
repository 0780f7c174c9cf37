// The lowest drawing layer: video mode, direct writes into the text page, the status line,
// the text cursor, and pop-up windows that save the screen beneath them and give it back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text_page.h"
#include "ui/colour_text.h"

namespace kelmo {

struct UiContext;

namespace attr {
inline constexpr uint8_t kExitScreen = 0x07, kShadow = 0x08, kField = 0x0F, kBackground = 0x10,
                         kScrollBar = 0x17, kWindow = 0x1F, kSelected = 0x4F, kFace = 0x70,
                         kHotKey = 0x74, kPanelTitle = 0x7E;
}  // namespace attr

inline constexpr int kStatusRow = 24;
inline constexpr int kMaxWindows = 8;

// The cells under one open window, frame and shadow included, row by row from the top.
struct SavedRect {
    uint8_t left = 0, right = 0, top = 0, bottom = 0;
    std::vector<VideoCell> cells;
};

// WindowStack: level 0 when no window is open; windows[level - 1] is the topmost.
struct Screen {
    uint16_t level = 0;
    std::array<SavedRect, kMaxWindows> windows;
};

void SetVideoMode(UiContext& ui, VideoMode mode);
void ClearScreen(UiContext& ui, uint8_t attribute);
// Writes linearly from (x, y): past column 79 on the next row, nothing past the last cell. The
// text starts in the attribute of the first cell it covers. Leaves the mouse pointer alone.
void WriteColourText(UiContext& ui, int x, int y, ColourText text);
void WriteStatusLine(UiContext& ui, int row, ColourText text);
void SetCellAttr(UiContext& ui, int x, int y, uint8_t attribute);
void ScrollBlockUp(UiContext& ui, int left, int top, int right, int bottom);
void SetCursorPos(UiContext& ui, int x, int y);
void ShowCursor(UiContext& ui);
void HideCursor(UiContext& ui);

// Opens a window whose interior is columns x1..x2 and rows y1..y2. A window whose frame and
// shadow would leave the screen, whose title is wider than the interior, or that would be the
// ninth is refused: false, and neither the screen nor the stack is touched.
[[nodiscard]] bool OpenWindow(UiContext& ui, int x1, int y1, int x2, int y2, ColourText title);
// Closes the topmost window and restores the screen beneath it; nothing when none is open.
void CloseWindow(UiContext& ui);

}  // namespace kelmo
