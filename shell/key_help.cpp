/*
 * Lays a window with the list of keys over the current page and holds the program there until a
 * key or a click arrives. The pointer is hidden around each change to the page and shown during
 * the wait.
 */
#include "shell/key_help.h"

#include <array>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "shell/program.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

constexpr int kLeft = 9, kTop = 3, kRight = 70;

constexpr std::array<const char*, 16> kLines = {
    "Tab, Left, Right    the other panel",
    "Up, Down            the cursor line up or down",
    "PgUp, PgDn          a page up or down",
    "Home, End           the first or the last line",
    "Space               select the line, or clear it",
    "Ins                 the same, and on to the next line",
    "+  -                select the whole view, clear it",
    "Enter               open the folder; \"..\" goes back",
    "Backspace           back to the folders",
    "<  >                Transfer to the archive, to the TI92",
    "F5                  Transfer to the other panel",
    "Del  F6             Delete, Rename (archive panel)",
    "F4                  Edit text",
    "T P D L S X         TI92 dir, Port, Dump, Load, Save, Exit",
    "F10                 reset the mouse",
    "Mouse wheel         scroll the panel under the pointer",
};

// F1 is a key: no button is held from before, and the first press closes the window.
void WaitForAnyKeyOrClick(Machine& m) {
    while (GetMouseButtons(m) == mouse_button::kNone && !KeyWaiting(m)) {
    }
    // The key that ended the wait is taken out of the buffer, or the main loop would act on it as
    // a command. Waiting for the release likewise keeps the closing click away from the panels.
    if (KeyInBuffer(m)) ReadKeyCode(m);
    WaitForButtonsUp(m);
}

}  // namespace

void ShowKeyHelp(Program& p) {
    HideMouse(p);
    // With 16 lines this is 3 + 16 + 2 = 21: the list fills rows 4 to 19, row 20 stays blank and
    // the closing hint stands on row 21.
    const int bottom = kTop + static_cast<int>(kLines.size()) + 2;  // a blank row, the last line
    if (!OpenWindow(p, kLeft, kTop, kRight, bottom, " Keys "_ct)) {
        // The pointer was hidden above, so this early way out has to show it again.
        ShowMouse(p);
        return;
    }
    for (size_t i = 0; i < kLines.size(); ++i) {
        WriteColourText(p, kLeft + 2, kTop + 1 + static_cast<int>(i), kLines[i]);
    }
    WriteColourText(p, kLeft + 2, bottom, "Any key or click closes this window.");
    ShowMouse(p);
    WaitForAnyKeyOrClick(p);
    HideMouse(p);
    CloseWindow(p);
    ShowMouse(p);
}

}  // namespace kelmo
