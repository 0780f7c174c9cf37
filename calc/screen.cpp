/*
 * Draws a calculator memory as text cells into a one-bit bitmap, and reads single pixels back from
 * one. DrawScreen starts from a blank bitmap and lays the title bar, the totals, a rule and the
 * two-column listing on it, each step only setting bits. Clip has to come last, because the
 * drawing before it uses the full 240 x 128 area whatever the model.
 */
#include "calc/screen.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics_frame.h"

namespace kelmo::calc {
namespace {

constexpr int kColumns = kScreenWidth / 8;
constexpr int kRows = kScreenHeight / 8;
constexpr int kListTop = 3;
constexpr int kListColumns = 2;
constexpr int kListWidth = kColumns / kListColumns;

// Does no range check: x must be 0 to 239 and y 0 to 127. Pixel (10, 1) is byte 1 * 30 + 1 = 31
// with mask 0x80 >> 2 = 0x20.
void SetPixel(ScreenBitmap& screen, int x, int y) noexcept {
    screen[static_cast<std::size_t>(y * kColumns + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

enum class Ink : uint8_t { Dark, Inverse };

// A character cell is one byte wide, so each row of its glyph is one byte of the screen.
void DrawText(ScreenBitmap& screen, int column, int row, std::string_view text, Ink ink_kind) {
    const uint8_t flip = ink_kind == Ink::Inverse ? 0xFF : 0x00;
    // Text past the right edge is dropped; the row is not checked, so callers keep it below kRows.
    for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) < kColumns; ++i) {
        const auto& glyph = FontGlyph(static_cast<uint8_t>(text[i]));
        for (int dy = 0; dy < 8; ++dy) {
            const int y = row * 8 + dy;
            screen[static_cast<std::size_t>(y * kColumns + column) + i] |=
                static_cast<uint8_t>(glyph[static_cast<std::size_t>(dy)] ^ flip);
        }
    }
}

// Cuts as well as pads: text longer than `width` loses its tail.
std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::vector<std::string> ListLines(const CalcMemory& memory) {
    std::vector<std::string> lines;
    for (const CalcFolder& folder : memory.folders) {
        lines.push_back(folder.name + "\\ " + std::to_string(folder.variables.size()));
        for (const CalcVariable& v : folder.variables) {
            lines.push_back(" " + Padded(v.name, kMaxNameLength) + " " +
                            std::string(VariableTypeName(v.type)));
        }
    }
    return lines;
}

void DrawList(ScreenBitmap& screen, const CalcMemory& memory) {
    const std::vector<std::string> lines = ListLines(memory);
    const std::size_t room = static_cast<std::size_t>((kRows - kListTop) * kListColumns);
    for (std::size_t i = 0; i < lines.size() && i < room; ++i) {
        // 13 rows in 2 columns give 26 slots, slot 13 being row 3, column 15. Exactly 26 lines all
        // fit; from 27 on, the last slot holds the dots instead of its line.
        const bool last_slot = i + 1 == room && lines.size() > room;
        const int row = kListTop + static_cast<int>(i) % (kRows - kListTop);
        const int column = static_cast<int>(i) / (kRows - kListTop) * kListWidth;
        DrawText(screen, column, row, last_slot ? std::string(" ...") : lines[i], Ink::Dark);
    }
}

}  // namespace

bool PixelSet(const ScreenBitmap& screen, int x, int y) noexcept {
    return (screen[static_cast<std::size_t>(y * kColumns + x / 8)] & (0x80 >> (x % 8))) != 0;
}

namespace {

std::string Title(const CalcMemory& memory, CalcModel model) {
    if (model == CalcModel::Ti92) return " Virtual TI-92   ROM " + memory.rom_version;
    return " Virtual " + std::string(ShortName(model)) + " AMS " + memory.rom_version;
}

// Clears every pixel outside the model's visible screen, a byte of eight pixels at a time.
void Clip(ScreenBitmap& screen, CalcModel model) {
    const ModelTraits& t = Traits(model);
    if (t.screen_width >= kScreenWidth && t.screen_height >= kScreenHeight) return;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int column = 0; column < kColumns; ++column) {
            // How many of this byte's pixels are visible, from the left: at width 160, column 19
            // gives 8 and column 20 gives 0.
            const int visible =
                y < t.screen_height ? std::clamp(t.screen_width - column * 8, 0, 8) : 0;
            if (visible == 8) continue;
            // The cast keeps the low byte: 0 visible pixels give 0x00, 3 give 0x1FE0 and so 0xE0.
            screen[static_cast<std::size_t>(y * kColumns + column)] &=
                static_cast<uint8_t>(0xFF00 >> visible);
        }
    }
}

}  // namespace

ScreenBitmap DrawScreen(const CalcMemory& memory, CalcModel model) {
    ScreenBitmap screen{};
    // Padded to all 30 columns so that the inverse bar spans the full width.
    const std::string title = Padded(Title(memory, model), kColumns);
    DrawText(screen, 0, 0, title, Ink::Inverse);
    DrawText(screen, 0, 1,
             " " + std::to_string(FreeBytes(memory)) + " bytes free, " +
                 std::to_string(VariableCount(memory)) + " vars",
             Ink::Dark);
    // Pixel row 19 lies in text row 2, which holds no text.
    for (int x = 0; x < kScreenWidth; ++x) SetPixel(screen, x, 2 * 8 + 3);
    DrawList(screen, memory);
    Clip(screen, model);
    return screen;
}

}  // namespace kelmo::calc
