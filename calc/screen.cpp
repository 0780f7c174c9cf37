#include "calc/screen.h"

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

void SetPixel(ScreenBitmap& screen, int x, int y) noexcept {
    screen[static_cast<std::size_t>(y * kColumns + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

enum class Ink : uint8_t { Dark, Inverse };

void DrawText(ScreenBitmap& screen, int column, int row, std::string_view text, Ink ink_kind) {
    const bool inverse = ink_kind == Ink::Inverse;
    for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) < kColumns; ++i) {
        const auto& glyph = FontGlyph(static_cast<uint8_t>(text[i]));
        const int x0 = (column + static_cast<int>(i)) * 8;
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 8; ++dx) {
                const bool ink = (glyph[static_cast<std::size_t>(dy)] & (0x80 >> dx)) != 0;
                if (ink != inverse) SetPixel(screen, x0 + dx, row * 8 + dy);
            }
        }
    }
}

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

// Clears every pixel outside the model's visible screen.
void Clip(ScreenBitmap& screen, CalcModel model) {
    const ModelTraits& t = Traits(model);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (x < t.screen_width && y < t.screen_height) continue;
            screen[static_cast<std::size_t>(y * kColumns + x / 8)] &=
                static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    }
}

}  // namespace

ScreenBitmap DrawScreen(const CalcMemory& memory, CalcModel model) {
    ScreenBitmap screen{};
    const std::string title = Padded(Title(memory, model), kColumns);
    DrawText(screen, 0, 0, title, Ink::Inverse);
    DrawText(screen, 0, 1,
             " " + std::to_string(FreeBytes(memory)) + " bytes free, " +
                 std::to_string(VariableCount(memory)) + " vars",
             Ink::Dark);
    for (int x = 0; x < kScreenWidth; ++x) SetPixel(screen, x, 2 * 8 + 3);
    DrawList(screen, memory);
    Clip(screen, model);
    return screen;
}

}  // namespace kelmo::calc
