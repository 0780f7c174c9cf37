#include "ui/input_line.h"

#include <algorithm>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "ui/screen.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

constexpr int kFieldRow = 12;

struct Field {
    int column = 0;  // where the next character goes
    size_t max_len = 0;
    std::string typed;
};

bool Typeable(uint8_t key) noexcept {
    return key >= 0x20 && key <= 0x7A;
}

void Type(UiContext& ui, Field& f, uint8_t key) {
    if (Typeable(key) && f.typed.size() < f.max_len) {
        WriteColourText(ui, f.column, kFieldRow, std::string(1, static_cast<char>(key)));
        f.typed += static_cast<char>(key);
        SetCursorPos(ui, ++f.column, kFieldRow);
    } else if (key == key::kBackspace && !f.typed.empty()) {
        f.typed.pop_back();
        WriteColourText(ui, --f.column, kFieldRow, " ");
        SetCursorPos(ui, f.column, kFieldRow);
    }
}

}  // namespace

std::string InputLine(UiContext& ui, ColourText title, std::string_view prompt, uint8_t max_length) {
    const int max_len = std::min(max_length, kMaxInputLength);
    const int line = max_len + 1 + static_cast<int>(prompt.size());
    const int w = std::max(line, static_cast<int>(title.size())) + 2;
    HideMouse(ui);
    if (!OpenWindow(ui, 40 - w / 2, 11, 40 + w / 2, 13, title)) {
        ShowMouse(ui);
        return {};
    }
    const int x0 = 40 - line / 2;
    WriteColourText(
        ui, x0, kFieldRow,
        std::string(prompt) + ColourCode(attr::kField) + std::string(size_t(max_len) + 1, ' '));
    Field field{x0 + static_cast<int>(prompt.size()), static_cast<size_t>(max_len), {}};
    SetCursorPos(ui, field.column, kFieldRow);
    ShowCursor(ui);
    uint8_t key = 0;
    while (key != key::kEnter && key != key::kEsc) {
        key = ReadKeyCode(ui);
        Type(ui, field, key);
    }
    CloseWindow(ui);
    HideCursor(ui);
    ShowMouse(ui);
    return key == key::kEnter ? field.typed : std::string{};
}

}  // namespace kelmo
