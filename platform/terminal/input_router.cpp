#include "platform/terminal/input_router.h"

#include <algorithm>

namespace kelmo {

// The middle of the terminal cell: where a cell shows the edge between two of the page's cells,
// the one it shows more of is meant.
MouseReport DriverReport(const TerminalMouse& mouse, CellArea area) {
    const int x = (2 * mouse.column + 1) * (kMouseMaxX + 1) / (2 * std::max(1, area.columns));
    const int y = (2 * mouse.row + 1) * (kMouseMaxY + 1) / (2 * std::max(1, area.rows));
    return {std::clamp(x, 0, kMouseMaxX), std::clamp(y, 0, kMouseMaxY), mouse.buttons};
}

void InputRouter::Deliver(Host& host, const std::vector<InputEvent>& events, CellArea page,
                          bool page_shown) {
    for (const InputEvent& e : events) {
        if (const auto* key = std::get_if<Keystroke>(&e)) {
            if (page_shown) host.DeliverKey(*key);
        } else if (const auto* mouse = std::get_if<TerminalMouse>(&e)) {
            DeliverMouse(host, *mouse, page, page_shown);
        } else if (const auto* wheel = std::get_if<TerminalWheel>(&e)) {
            DeliverWheel(host, *wheel, page, page_shown);
        }
    }
}

// The wheel turned beside the page, or over the notice, scrolls nothing: the user cannot see
// what it would scroll.
void InputRouter::DeliverWheel(Host& host, const TerminalWheel& wheel, CellArea page,
                               bool page_shown) {
    if (!page_shown || wheel.column >= page.columns || wheel.row >= page.rows) return;
    const MouseReport at = DriverReport({wheel.column, wheel.row, 0}, page);
    host.DeliverWheel({at.x, at.y, wheel.notches});
}

void InputRouter::DeliverMouse(Host& host, const TerminalMouse& mouse, CellArea page,
                               bool page_shown) {
    const bool on_page = page_shown && mouse.column < page.columns && mouse.row < page.rows;
    const auto pressed = static_cast<uint8_t>(mouse.buttons & ~(delivered_ | ignored_));
    if (!on_page) ignored_ |= pressed;
    ignored_ &= mouse.buttons;
    TerminalMouse passed = mouse;
    passed.buttons = static_cast<uint8_t>(mouse.buttons & ~ignored_);
    if (!on_page && pressed != 0 && passed.buttons == delivered_) return;
    delivered_ = passed.buttons;
    host.DeliverMouse(DriverReport(passed, page));
}

}  // namespace kelmo
