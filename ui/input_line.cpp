/*
 * Runs a one-line text field in a modal window. InputLine lays out the window and reads keystrokes
 * until Enter or Esc, passing each to Type, which adds a character, deletes the last one or
 * refuses it with a note on the status row. The Field carries the text, the cursor column and the
 * cells hidden by a note from one keystroke to the next.
 */
#include "ui/input_line.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "formats/ti_chars.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

constexpr int kFieldRow = 12;

// The column and typed change together, one cell for each code, so that Backspace can step back by
// one.
struct Field {
    int column = 0;  // where the next character goes
    size_t max_len = 0;
    std::string typed;                   // the calculator's codes
    std::vector<VideoCell> covered_row;  // the status row under a note, while one stands
};

// The range ends at 'z' (7Ah), so the ASCII characters after it are not typed.
bool Typeable(uint8_t key) noexcept {
    return key >= 0x20 && key <= 0x7A;
}

void PutBackStatusRow(UiContext& ui, Field& f) {
    for (size_t x = 0; x < f.covered_row.size(); ++x) {
        ui.host.text.At(static_cast<int>(x), kStatusRow) = f.covered_row[x];
    }
    f.covered_row.clear();
}

// Stands on the status row until the next key.
void ShowNote(UiContext& ui, Field& f, const std::string& note) {
    // The row is saved while no note stands on it; saving it again would keep the old note as the
    // row to put back.
    if (f.covered_row.empty()) {
        for (int x = 0; x < kTextColumns; ++x) f.covered_row.push_back(ui.host.text.At(x, kStatusRow));
    }
    WriteStatusLine(ui, kStatusRow, note);
}

void Append(UiContext& ui, Field& f, uint8_t code) {
    // A full field drops the character without a note.
    if (f.typed.size() >= f.max_len) return;
    const std::string one(1, static_cast<char>(code));
    WriteColourText(ui, f.column, kFieldRow, CalcText(one));
    f.typed += one;
    SetCursorPos(ui, ++f.column, kFieldRow);
}

// A character beyond ASCII goes in as the calculator's code; one the calculator has not, or one
// of its symbols that no name holds, is refused with a note.
void TypeCharacter(UiContext& ui, Field& f, char32_t typed) {
    const std::optional<uint8_t> code = TiCodeOf(typed);
    const std::string shown = Quoted(ScreenChar(typed));
    if (!code) {
        ShowNote(ui, f, "The TI-92 has no character " + shown + ": not typed");
    } else if (*code < 0x80) {
        ShowNote(ui, f, shown + " cannot be typed here");
    } else {
        Append(ui, f, *code);
    }
}

void Type(UiContext& ui, Field& f, Keystroke k) {
    // This comes before the key is handled, so that a new note saves the true status row and not
    // the last note.
    if (!f.covered_row.empty()) PutBackStatusRow(ui, f);
    const uint8_t key = KeyCodeOf(k);
    if (const char32_t typed = TypedBeyondAscii(k)) {
        TypeCharacter(ui, f, typed);
    } else if (Typeable(key)) {
        Append(ui, f, key);
    } else if (key == key::kBackspace && !f.typed.empty()) {
        f.typed.pop_back();
        // The blank carries no colour code, so it takes the attribute of the cell it overwrites
        // and the field keeps its colour.
        WriteColourText(ui, --f.column, kFieldRow, " ");
        SetCursorPos(ui, f.column, kFieldRow);
    }
}

}  // namespace

std::string InputLine(UiContext& ui, ColourText title, std::string_view prompt, uint8_t max_length) {
    const int max_len = std::min(max_length, kMaxInputLength);
    const int prompt_cells = static_cast<int>(ByteLength(prompt));
    // One cell more than max_len leaves room for the cursor. With max_len 19 and a prompt of 10,
    // line is 30; under a shorter title the window spans columns 24 to 56, the prompt starts at 25
    // and the field covers 35 to 54. Colour codes in the prompt would count as cells here.
    const int line = max_len + 1 + prompt_cells;
    const int w = std::max(line, static_cast<int>(ByteLength(title))) + 2;
    HideMouse(ui);
    if (!OpenWindow(ui, 40 - w / 2, 11, 40 + w / 2, 13, title)) {
        ShowMouse(ui);
        return {};
    }
    const int x0 = 40 - line / 2;
    WriteColourText(
        ui, x0, kFieldRow,
        std::string(prompt) + ColourCode(attr::kField) + std::string(size_t(max_len) + 1, ' '));
    Field field{x0 + prompt_cells, static_cast<size_t>(max_len), {}, {}};
    SetCursorPos(ui, field.column, kFieldRow);
    ShowCursor(ui);
    uint8_t key = 0;
    while (key != key::kEnter && key != key::kEsc) {
        const Keystroke k = ReadKeystroke(ui);
        key = KeyCodeOf(k);
        Type(ui, field, k);
    }
    if (!field.covered_row.empty()) PutBackStatusRow(ui, field);
    CloseWindow(ui);
    HideCursor(ui);
    ShowMouse(ui);
    // Enter on an empty field gives the same result as Esc, so the caller cannot tell the two
    // apart.
    return key == key::kEnter ? field.typed : std::string{};
}

}  // namespace kelmo
