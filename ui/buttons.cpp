/*
 * Draws text-mode buttons, animates a press on them and runs the modal message box built on both.
 * MessageBox opens a window, draws the bar and polls the mouse and keyboard through PollAnswer
 * until a slot other than 0 comes back. HitButtonBar and PressBarSlot both hand the button to
 * TrackButton, where key 0 stands for a mouse press and any other value for a key. The conflict
 * questions turn the returned slot into a Conflict.
 */
#include "ui/buttons.h"

#include <algorithm>
#include <string>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

constexpr uint16_t kHotKeyPressTicks = 20;
constexpr char kLowerHalfBlock = '\xDC', kUpperHalfBlock = '\xDF';

bool Over(const Button& b, int x, int y, uint8_t key) noexcept {
    return key == 0 && y == b.y && x >= b.x && x < b.x + b.width;
}

// Follows one button from the press or key until it is let go; true when it is chosen. The
// release cell stays with this button: a press dragged onto another button and let go there
// chooses nothing, so a command runs only when one button was both pressed and released.
bool TrackButton(UiContext& ui, const Button& b, int x, int y, uint8_t key) {
    // Mirrors what is on the screen, so that the button is redrawn when the pointer crosses its
    // edge and not on each pass.
    bool raised = true;
    bool over = false;
    do {
        over = Over(b, x, y, key);
        if ((raised && over) || key != 0) {
            DrawPressedButton(ui, b);
            raised = false;
            // A key has no release to wait for here, so the delay keeps the pressed look visible;
            // the loop then ends after this one pass.
            if (key != 0) Delay(ui, kHotKeyPressTicks);
        }
        if (!raised && !over && key == 0) {
            DrawRaisedButton(ui, b);
            raised = true;
        }
        // The cell is read before the loop tests the buttons, so x and y hold the cell that the
        // final Over judges the release by.
        const MouseCell cell = GetMouseCell(ui);
        x = cell.column;
        y = cell.row;
    } while (key == 0 && GetMouseButtons(ui) != 0);
    if (!raised) DrawRaisedButton(ui, b);
    return key != 0 || Over(b, x, y, key);
}

// Looks once at the input: a left press, or else at most one key. A result of 0 sends MessageBox
// round again. With escape_slot 0, Esc is matched against the hot keys like any other key.
uint8_t PollAnswer(UiContext& ui, const ButtonBar& bar) {
    const MouseCell cell = GetMouseCell(ui);
    if (GetMouseButtons(ui) == mouse_button::kLeft)
        return HitButtonBar(ui, bar, cell.column, cell.row, 0);
    uint8_t key = 0;
    if (!PollKey(ui, key)) return 0;
    if (key == kelmo::key::kEsc && bar.escape_slot != 0) return PressBarSlot(ui, bar, bar.escape_slot);
    return HitButtonBar(ui, bar, cell.column, cell.row, key);
}

}  // namespace

// The shadow is made of half blocks, one after the caption and width more a row down from x + 1.
// kYesButton, 7 cells wide at column 30, has its caption in 30 to 36 and its shadow in 37 and,
// below, in 31 to 37.
void DrawRaisedButton(UiContext& ui, const Button& b) {
    HideMouse(ui);
    WriteColourText(ui, b.x, b.y,
                    ColourCode(attr::kFace) + std::string(b.caption) +
                        ColourCode(attr::kBackground) + kLowerHalfBlock);
    WriteColourText(ui, b.x + 1, b.y + 1,
                    ColourCode(attr::kBackground) + std::string(b.width, kUpperHalfBlock));
    ShowMouse(ui);
}

void DrawPressedButton(UiContext& ui, const Button& b) {
    HideMouse(ui);
    // The caption moves one cell right, over the shadow's cell, and a blank fills the cell it
    // leaves, so the same width + 1 cells are covered as when raised.
    WriteColourText(
        ui, b.x, b.y,
        ColourCode(attr::kBackground) + ' ' + ColourCode(attr::kFace) + std::string(b.caption));
    WriteColourText(ui, b.x + 1, b.y + 1,
                    ColourCode(attr::kBackground) + std::string(b.width, ' '));
    ShowMouse(ui);
}

void DrawButtonBar(UiContext& ui, const ButtonBar& bar) {
    HideMouse(ui);
    for (const Button* b : bar.slots) {
        if (b != nullptr) DrawRaisedButton(ui, *b);
    }
    ShowMouse(ui);
}

uint8_t HitButtonBar(UiContext& ui, const ButtonBar& bar, int x, int y, uint8_t key) {
    for (int slot = 1; slot <= kBarSlots; ++slot) {
        const Button* b = bar.Slot(slot);
        if (b == nullptr || !(Over(*b, x, y, key) || key == b->hotKey)) continue;
        if (TrackButton(ui, *b, x, y, key)) return static_cast<uint8_t>(slot);
    }
    return 0;
}

uint8_t PressBarSlot(UiContext& ui, const ButtonBar& bar, int slot) {
    const Button* b = slot >= 1 && slot <= kBarSlots ? bar.Slot(slot) : nullptr;
    if (b == nullptr) return 0;
    // A key other than 0 makes TrackButton ignore the cell, so 0, 0 serves; kNoHotKey is not 0
    // either, so a button without a hot key is animated too.
    TrackButton(ui, *b, 0, 0, b->hotKey);
    return static_cast<uint8_t>(slot);
}

uint8_t MessageBox(UiContext& ui, ColourText title, ColourText text, const ButtonBar& bar,
                   ColourText second_line) {
    // The longest text sets the size, with one spare cell on each side: w = 30 gives an interior
    // of columns 24 to 55, and a text of 30 starts at 25. The buttons keep their own fixed
    // columns.
    const int w = static_cast<int>(
        std::max({ByteLength(title), ByteLength(text), ByteLength(second_line)}));
    const int x1 = 39 - w / 2;
    HideMouse(ui);
    if (!OpenWindow(ui, x1, 10, x1 + w + 1, 14, title)) {
        ShowMouse(ui);
        return 0;
    }
    WriteColourText(ui, 40 - static_cast<int>(ByteLength(text)) / 2, 11, text);
    if (!second_line.empty()) {
        WriteColourText(ui, 40 - static_cast<int>(ByteLength(second_line)) / 2, 12, second_line);
    }
    DrawButtonBar(ui, bar);
    ShowMouse(ui);
    uint8_t answer = 0;
    while (answer == 0) answer = PollAnswer(ui, bar);
    CloseWindow(ui);
    return answer;
}

Conflict AskConflict(UiContext& ui, ColourText title, const std::string& question) {
    const uint8_t answer = MessageBox(ui, title, question, ConflictBar);
    // The cast holds because ConflictBar fills slots 1 to 3 in the order of the Conflict values;
    // change the two together.
    return answer == 0 ? Conflict::Skip : static_cast<Conflict>(answer);
}

Conflict AskFileConflict(UiContext& ui, ColourText title, std::string_view file) {
    // The blanks at both ends count in ByteLength, so they widen the box by six cells.
    return AskConflict(ui, title, "   File " + Quoted(HostText(file)) + " already exists.   ");
}

FileAnswer AskBeforeWriting(UiContext& ui, ColourText title, const std::string& file) {
    const Disk& disk = ui.host.disk;
    if (!disk.Exists(file) || disk.IsDirectory(file)) return {Conflict::Overwrite, Replace::Never};
    if (!ui.config.file_overwrite_confirm) return {Conflict::Overwrite, Replace::Allowed};
    // Replace::Allowed comes back with Rename and Skip too, so a caller must act on the conflict
    // first.
    return {AskFileConflict(ui, title, file), Replace::Allowed};
}

}  // namespace kelmo
