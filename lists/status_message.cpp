#include "lists/status_message.h"

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "lists/lists_context.h"
#include "lists/panel.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

void WaitForClickOrKey(Machine& m) {
    while ((GetMouseButtons(m) & mouse_button::kLeft) == 0 && !KeyWaiting(m)) {
    }
}

void DiscardWaitingKey(Machine& m) {
    if (KeyInBuffer(m)) ReadKeyCode(m);
}

}  // namespace

// A waiting key, such as the ESC that ended a cable wait, is thrown away first.
void ShowStatusMessage(ListsContext& lists, std::string_view text) {
    WriteStatusLine(lists, kStatusRow, text);
    DiscardWaitingKey(lists);
    WaitForButtonsUp(lists);
    WaitForClickOrKey(lists);
    DiscardWaitingKey(lists);
    WriteStatusLine(lists, kStatusRow, "");
    DrawPanelStatus(lists, lists.archive);
    DrawPanelStatus(lists, lists.calc);
}

}  // namespace kelmo
