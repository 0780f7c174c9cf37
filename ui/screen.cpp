/*
 * Draws text, frames and windows into the host's grid of text cells and keeps a stack of the areas
 * that windows cover. OpenWindow saves the cells under the frame and shadow, draws over them and
 * confines the mouse; CloseWindow puts the newest area back, so windows close in the reverse of
 * the order they opened. WriteColourText is the common way to write characters and leaves hiding
 * the mouse to its callers.
 */
#include "ui/screen.h"

#include <algorithm>
#include <string>

#include "machine/mouse.h"
#include "ui/text.h"
#include "unicode/utf8.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

constexpr int kCells = kTextColumns * kTextRows;
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9,
                  kHorizontal = 0xC4, kVertical = 0xB3;

bool OnScreen(int x, int y) noexcept {
    return x >= 0 && x < kTextColumns && y >= 0 && y < kTextRows;
}

// One frame row: a corner or side, w times the filler, the closing corner or side.
void DrawFrameRow(UiContext& ui, int x, int y, int w, uint8_t first, uint8_t fill, uint8_t last) {
    std::string row = ColourCode(attr::kWindow);
    row += static_cast<char>(first);
    row.append(static_cast<size_t>(w), static_cast<char>(fill));
    row += static_cast<char>(last);
    WriteColourText(ui, x, y, row);
}

// Copies the cells row by row; RestoreRect walks the same bounds in the same order, so the bounds
// must stay as they are while the window is open.
void SaveRect(UiContext& ui, SavedRect& rect) {
    rect.cells.clear();
    rect.cells.reserve(size_t(rect.bottom - rect.top + 1) * size_t(rect.right - rect.left + 1));
    for (int y = rect.top; y <= rect.bottom; ++y) {
        for (int x = rect.left; x <= rect.right; ++x) rect.cells.push_back(ui.host.text.At(x, y));
    }
}

void RestoreRect(UiContext& ui, SavedRect& rect) {
    auto cell = rect.cells.begin();
    for (int y = rect.top; y <= rect.bottom; ++y) {
        for (int x = rect.left; x <= rect.right; ++x) ui.host.text.At(x, y) = *cell++;
    }
    rect.cells = {};
}

// The frame and shadow of a window with interior x1..x2, y1..y2.
void DrawWindow(UiContext& ui, int x1, int y1, int x2, int y2) {
    const int w = x2 - x1 + 1;
    DrawFrameRow(ui, x1 - 1, y1 - 1, w, kTopLeft, kHorizontal, kTopRight);
    for (int y = y1; y <= y2; ++y) {
        DrawFrameRow(ui, x1 - 1, y, w, kVertical, ' ', kVertical);
        SetCellAttr(ui, x2 + 2, y, attr::kShadow);
        SetCellAttr(ui, x2 + 3, y, attr::kShadow);
    }
    DrawFrameRow(ui, x1 - 1, y2 + 1, w, kBottomLeft, kHorizontal, kBottomRight);
    SetCellAttr(ui, x2 + 2, y2 + 1, attr::kShadow);
    SetCellAttr(ui, x2 + 3, y2 + 1, attr::kShadow);
    for (int x = x1 + 1; x <= x2 + 3; ++x) SetCellAttr(ui, x, y2 + 2, attr::kShadow);
}

bool WindowFits(int x1, int y1, int x2, int y2, ColourText title) noexcept {
    // Leaves room for what is drawn outside the interior: the frame needs one cell to the left and
    // above, the shadow reaches x2 + 3 and y2 + 2, which at these limits are the last column and
    // row.
    const bool inside = x1 >= 1 && y1 >= 1 && x2 <= kTextColumns - 4 && y2 <= kTextRows - 3;
    return inside && x1 <= x2 && y1 <= y2 && ByteLength(title) <= size_t(x2 - x1 + 1);
}

// The character after 00h 00h, written in cell p (a combining one over cell p - 1); the bytes
// it takes.
size_t WriteWideChar(UiContext& ui, int& p, std::string_view utf8, uint8_t attribute) {
    const Utf8Decoded d = DecodeUtf8At(utf8);
    // Bytes that do not decode count as one, so that the caller's loop still moves on.
    if (d.length == 0) return 1;
    const bool combining = IsCombiningMark(utf8);
    const int at = combining ? p - 1 : p;
    if (at >= 0 && at < kCells) {
        VideoCell& cell = ui.host.text.cells[at];
        if (combining) {
            cell.mark = d.code_point;
        } else {
            // The cell holds both an ASCII form and the code point itself.
            cell = {static_cast<uint8_t>(AsciiFormOf(d.code_point)), attribute, d.code_point};
        }
    }
    if (!combining) ++p;
    return d.length;
}

}  // namespace

void SetVideoMode(UiContext& ui, VideoMode mode) {
    ui.host.SetVideoMode(mode);
}

void ClearScreen(UiContext& ui, uint8_t attribute) {
    ui.host.text.Clear(attribute);
}

// Cells are counted straight through the page, so a text that runs past the right edge goes on in
// the next row. Until the first colour code it keeps the attribute of the cell it starts on.
void WriteColourText(UiContext& ui, int x, int y, ColourText text) {
    int p = y * kTextColumns + x;
    const bool first_on_page = p >= 0 && p < kCells;
    uint8_t current = first_on_page ? ui.host.text.cells[p].attr : attr::kExitScreen;
    for (size_t i = 0; i < text.size(); ++i) {
        // A UTF-8 character needs at least one byte after 00h 00h; at the very end of a text the
        // pair is read as an attribute instead.
        if (text[i] == '\0' && i + 2 < text.size() && text[i + 1] == kWideChar) {
            i += 1 + WriteWideChar(ui, p, text.substr(i + 2), current);
        } else if (text[i] == '\0') {
            if (i + 1 < text.size()) current = static_cast<uint8_t>(text[i + 1]);
            ++i;
        } else {
            // A character off the page is not written but still moves p, so the rest of the text
            // lands in its proper place.
            if (p >= 0 && p < kCells) ui.host.text.cells[p] = {static_cast<uint8_t>(text[i]), current};
            ++p;
        }
    }
}

void WriteStatusLine(UiContext& ui, int row, ColourText text) {
    HideMouse(ui);
    WriteColourText(ui, 0, row, ColourCode(attr::kFace) + std::string(kTextColumns, ' '));
    // Starts on a cell just blanked, so a text without colour codes takes the face attribute.
    WriteColourText(ui, 1, row, text);
    ShowMouse(ui);
}

void SetCellAttr(UiContext& ui, int x, int y, uint8_t attribute) {
    if (OnScreen(x, y)) ui.host.text.At(x, y).attr = attribute;
}

// A block that starts on row 0 has no row above it: its top row is not copied anywhere.
void ScrollBlockUp(UiContext& ui, int left, int top, int right, int bottom) {
    // Goes from the top down, so that each row is copied before the next one overwrites it. The
    // block lands one row above top, and the bottom row keeps its old cells for the caller to
    // rewrite.
    for (int y = std::max(top, 1); y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (OnScreen(x, y)) ui.host.text.At(x, y - 1) = ui.host.text.At(x, y);
        }
    }
}

void SetCursorPos(UiContext& ui, int x, int y) {
    ui.host.video.cursor_column = x;
    ui.host.video.cursor_row = y;
}

void ShowCursor(UiContext& ui) {
    ui.host.video.cursor_shape = CursorShape::Underline;
}
void HideCursor(UiContext& ui) {
    ui.host.video.cursor_shape = CursorShape::Hidden;
}

bool OpenWindow(UiContext& ui, int x1, int y1, int x2, int y2, ColourText title) {
    Screen& s = ui.screen;
    // Refuses before anything changes, so a failed call needs no CloseWindow, while each
    // successful one needs its own.
    if (s.level >= kMaxWindows || !WindowFits(x1, y1, x2, y2, title)) return false;
    SavedRect& rect = s.windows[s.level++];
    rect.left = static_cast<uint8_t>(x1 - 1);
    rect.right = static_cast<uint8_t>(x2 + 3);
    rect.top = static_cast<uint8_t>(y1 - 1);
    rect.bottom = static_cast<uint8_t>(y2 + 2);
    HideMouse(ui);
    // Saved after the mouse is hidden and before the frame is drawn, so that the area put back
    // holds neither.
    SaveRect(ui, rect);
    DrawWindow(ui, x1, y1, x2, y2);
    const int w = x2 - x1 + 1;
    // Centres the title in the top frame row: a title of 12 over an interior of columns 24 to 55
    // starts at 34.
    WriteColourText(ui, x1 + (w - static_cast<int>(ByteLength(title))) / 2, y1 - 1, title);
    SetMouseWindow(ui, x1, y1, x2, y2);
    DropMouseWheel(ui);  // turned for what lies under the window, the wheel scrolls nothing in it
    ShowMouse(ui);
    return true;
}

void CloseWindow(UiContext& ui) {
    Screen& s = ui.screen;
    // With no window open there is nothing to put back, and the level must not drop below 0.
    if (s.level == 0) return;
    HideMouse(ui);
    RestoreRect(ui, s.windows[--s.level]);
    SetMouseWindow(ui, 0, 0, kTextColumns - 1, kTextRows - 1);
    DropMouseWheel(ui);  // turns made over the window that nothing took scroll nothing beneath it
    ShowMouse(ui);
}

}  // namespace kelmo
