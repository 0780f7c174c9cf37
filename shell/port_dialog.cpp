/*
 * Draws the ports as buttons in a window, waits for a click or a key, and switches the link to the
 * port chosen unless the user cancels.
 */
#include "shell/port_dialog.h"

#include <string>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "link/cable.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

// The ports of the table as buttons; an absent port is a flat label and its slot stays empty.
ButtonBar PortButtonBar(Program& p) {
    ButtonBar bar;
    for (int n = 1; n <= kLastPort; ++n) {
        // Slots count from 0 and choices from 1, so COM1, port 1, fills slot 0 and Cancel, choice
        // 10, fills slot 9.
        const Button& button = kPortButtons[n - 1];
        if (p.cable.port_table[n] != 0) {
            bar.slots[n - 1] = &button;
        } else {
            WriteColourText(p, button.x, button.y, ColourCode(0x70) + std::string(button.caption));
        }
    }
    bar.slots[kCancelSlot - 1] = &kCancelButton;
    return bar;
}

// Polls until a choice is made; 0 means nothing was hit, so a miss or an unused key just goes
// round again.
uint8_t WaitForChoice(Program& p, const ButtonBar& bar) {
    for (;;) {
        const MouseCell cell = GetMouseCell(p);
        uint8_t key = 0;
        uint8_t choice = 0;
        if (GetMouseButtons(p) == mouse_button::kLeft) {
            choice = HitButtonBar(p, bar, cell.column, cell.row, 0);
        } else if (PollKey(p, key)) {
            choice = HitButtonBar(p, bar, cell.column, cell.row, key);
        }
        if (choice != 0) return choice;
    }
}

}  // namespace

void ChoosePort(Program& p) {
    HideMouse(p);
    if (!OpenWindow(p, 30, 6, 49, 18, "Choose I/O port"_ct)) {
        ShowMouse(p);
        return;
    }
    // The bar is built from this table, so it has to be fresh by now.
    ReadPortTable(p, p.cable);
    const ButtonBar bar = PortButtonBar(p);
    DrawButtonBar(p, bar);
    ShowMouse(p);
    const uint8_t choice = WaitForChoice(p, bar);
    CloseWindow(p);
    if (choice == kCancelSlot) return;
    SelectPort(p, p.cable, choice);
    ResetLines(p, p.cable);
    DrawMainButtonBar(p);
}

}  // namespace kelmo
