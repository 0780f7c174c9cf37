/*
 * Draws a fixed text page of glyphs and attributes, then polls mouse and keyboard and reports what
 * they give in the three rows under the boxes. The drawing helpers write straight into the host's
 * text page, and the loop in RunFrontendDemo calls them whenever a reading changes or a key
 * arrives. F2 leaves the page for a palette picture, which waits for a key and then draws the page
 * afresh.
 */
#include "tests/platform/terminal/frontend_demo.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "shell/program.h"

namespace kelmo {
namespace {

constexpr uint8_t kPageAttr = 0x17, kBoxAttr = 0x1F, kBarAttr = 0x70, kInfoAttr = 0x1E;
constexpr int kInfoRow = 21;

// Text past the right edge is cut off, not wrapped. Only the right edge is checked, so the caller
// must give a valid row and start column.
void Put(TextPage& page, int column, int row, std::string_view text, uint8_t attr) {
    for (char c : text) {
        if (column >= kTextColumns) return;
        page.At(column++, row) = {static_cast<uint8_t>(c), attr};
    }
}

std::string Hex(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02Xh", value & 0xFF);
    return buffer;
}

// A double-line box around the interior x1..x2, y1..y2.
void Box(TextPage& page, int x1, int y1, int x2, int y2) {
    // The frame lies one cell outside the interior, so x1 and y1 must be at least 1: an interior
    // of 3..34 by 3..18 gets its border on columns 2 and 35 and rows 2 and 19.
    for (int x = x1; x <= x2; ++x) {
        page.At(x, y1 - 1) = {0xCD, kBoxAttr};
        page.At(x, y2 + 1) = {0xCD, kBoxAttr};
    }
    for (int y = y1; y <= y2; ++y) {
        page.At(x1 - 1, y) = {0xBA, kBoxAttr};
        page.At(x2 + 1, y) = {0xBA, kBoxAttr};
    }
    page.At(x1 - 1, y1 - 1) = {0xC9, kBoxAttr};
    page.At(x2 + 1, y1 - 1) = {0xBB, kBoxAttr};
    page.At(x1 - 1, y2 + 1) = {0xC8, kBoxAttr};
    page.At(x2 + 1, y2 + 1) = {0xBC, kBoxAttr};
}

void DrawPage(Program& p) {
    TextPage& page = p.host.text;
    page.Clear(kPageAttr);
    Put(page, 0, 0, std::string(kTextColumns, ' '), kBarAttr);
    Put(page, 1, 0, "Kelmo! terminal front end trial", kBarAttr);
    Box(page, 3, 3, 34, 18);
    // The title goes over the box's top border, so it must be drawn after the box.
    Put(page, 11, 2, " 256 glyphs ", kBoxAttr);
    for (int i = 0; i < 256; ++i) {
        page.At(4 + 2 * (i % 16), 3 + i / 16) = {static_cast<uint8_t>(i), kBoxAttr};
    }
    Box(page, 42, 3, 73, 18);
    Put(page, 48, 2, " 256 attributes ", kBoxAttr);
    for (int attr = 0; attr < 256; ++attr) {
        // Dropping the "h" leaves two digits, so 16 values fill columns 42 to 73 exactly;
        // attribute 0x1F lands at column 72, row 4.
        const std::string hex = Hex(static_cast<unsigned>(attr)).substr(0, 2);
        Put(page, 42 + 2 * (attr % 16), 3 + attr / 16, hex, static_cast<uint8_t>(attr));
    }
    Put(page, 0, 24, std::string(kTextColumns, ' '), kBarAttr);
    Put(page, 1, 24, "F10", 0x74);
    Put(page, 5, 24, "or", kBarAttr);
    Put(page, 8, 24, "Esc", 0x74);
    Put(page, 12, 24, "ends   F2 graphics mode   keys and mouse are shown above", kBarAttr);
}

void ShowLine(Program& p, int row, const std::string& text) {
    // The padding wipes what a longer earlier line left behind. The text may have at most
    // kTextColumns - 4 characters, as the subtraction is unsigned and would wrap round.
    Put(p.host.text, 2, row, text + std::string(kTextColumns - 4 - text.size(), ' '), kInfoAttr);
}

void ShowKey(Program& p, uint8_t key) {
    const std::string text = "Key code: " + Hex(key);
    ShowLine(p, kInfoRow, text);
    // The text starts at column 2, so "Key code: 1Bh" with its 13 characters puts the cursor at
    // column 15, just behind it.
    p.host.video.cursor_column = 2 + static_cast<int>(text.size());
    p.host.video.cursor_row = kInfoRow;
}

void ShowMouseState(Program& p, MouseCell cell, uint8_t buttons) {
    ShowLine(p, kInfoRow + 1,
             "Mouse: column " + std::to_string(cell.column) + ", row " + std::to_string(cell.row) +
                 ", buttons " + Hex(buttons));
}

void ShowClick(Program& p, MouseCell cell, uint8_t buttons) {
    const bool double_click = (buttons & mouse_button::kDoubleFlag) != 0;
    ShowLine(p, kInfoRow + 2,
             std::string(double_click ? "Double click " : "Press ") + Hex(buttons) + " at column " +
                 std::to_string(cell.column) + ", row " + std::to_string(cell.row));
}

// The 256 colours of the graphics mode's palette, until a key is pressed.
void GraphicsTrial(Program& p) {
    p.host.SetVideoMode(VideoMode::Graphics);
    GraphicsFrame& frame = p.host.graphics;
    // Sixteen by sixteen fields of 20 by 10 pixels: x = 45, y = 37 gives 3 * 16 + 2 = colour 50.
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 320; ++x)
            frame.At(x, y + 24) = static_cast<uint8_t>((y / 10) * 16 + x / 20);
    }
    frame.DrawText(8, 8, "Palette of mode 13h - a key returns", 15);
    frame.DrawText(8, 188, "Kelmo!", 14);
    ReadKeyCode(p);
    p.host.SetVideoMode(VideoMode::Text);
    p.host.video.cursor_shape = CursorShape::Hidden;
    DrawPage(p);
}

}  // namespace

void RunFrontendDemo(Program& p) {
    p.host.video.cursor_shape = CursorShape::Hidden;
    DrawPage(p);
    ShowMouse(p);
    // Start values that no cell of the page has, so the first pass already shows the mouse state.
    MouseCell last_cell{0xFF, 0xFF};
    uint8_t last_buttons = 0xFF;
    while (true) {
        const MouseCell cell = GetMouseCell(p);
        const uint8_t buttons = GetMouseButtons(p);
        if (cell != last_cell || buttons != last_buttons) ShowMouseState(p, cell, buttons);
        if (buttons != 0 && buttons != last_buttons) ShowClick(p, cell, buttons);
        last_cell = cell;
        last_buttons = buttons;
        uint8_t key = 0;
        // While the left button alone is down PollKey is not even called, so no key is taken in
        // that time.
        if (buttons == mouse_button::kLeft || !PollKey(p, key)) continue;
        p.host.video.cursor_shape = CursorShape::Underline;
        // Shown before the test for the end, so that the code of F10 or Esc is on the page too.
        ShowKey(p, key);
        if (key == key::kF10 || key == key::kEsc) return;
        if (key == key::kF2) GraphicsTrial(p);
    }
}

}  // namespace kelmo
