/*
 * Reads pointer position, buttons and wheel from the host's mouse queue, converts positions to
 * text cells and recognises double clicks. Position reads store the last cell, and the button read
 * compares that stored cell between clicks, so a loop that wants double clicks must read the
 * position as well. Polls with no change pending go through the idle gate, and reads that consume
 * reports tell the gate so.
 */
#include "machine/mouse.h"

#include "machine/machine.h"
#include "machine/poll_gate.h"
#include "machine/timer.h"
#include "platform/mouse_driver.h"

namespace kelmo {
namespace {

MouseCell NoteCell(Machine& m, const MouseReport& r) {
    // This is the cell GetMouseButtons later takes as the place of a click.
    MouseCell& cell = m.devices.mouse.last_cell;
    cell = {static_cast<uint8_t>(r.x / kMouseUnitsPerCell),
            static_cast<uint8_t>(r.y / kMouseUnitsPerCell)};
    return cell;
}

}  // namespace

void ResetMouse(Machine& m) { m.host.mouse.Reset(); }
void ShowMouse(Machine& m) { m.host.mouse.Show(); }
void HideMouse(Machine& m) { m.host.mouse.Hide(); }

// A read of the driver that took reports from its queue is input taken; one that took none
// (a button change waits for the buttons' read) is not, or a loop reading only the position
// would never count as idle.
template <typename Read>
auto ReadTaking(Machine& m, Read read) {
    const size_t pending = m.host.mouse.PendingCount();
    const auto result = read();
    if (m.host.mouse.PendingCount() < pending) NoteInputTaken(m);
    return result;
}

MouseCell GetMouseCell(Machine& m) {
    m.host.Pump();
    if (!m.host.mouse.ChangePending()) IdlePoll(m, PollKind::MouseCell);
    return NoteCell(m, ReadTaking(m, [&m] { return m.host.mouse.ReadPosition(); }));
}

std::optional<MouseCell> NextMotionCell(Machine& m) {
    for (;;) {
        m.host.Pump();
        MouseReport report;
        if (m.host.mouse.TakeMotion(report)) {
            NoteInputTaken(m);
            return NoteCell(m, report);
        }
        // A button change blocks the motions queued behind it, so the caller has to read the
        // buttons before asking for more motion.
        if (m.host.mouse.ChangePending()) return std::nullopt;
        IdlePoll(m, PollKind::MouseCell);
    }
}

uint8_t GetMouseButtons(Machine& m) {
    m.host.Pump();
    if (!m.host.mouse.ChangePending()) IdlePoll(m, PollKind::MouseButtons);
    uint8_t b = ReadTaking(m, [&m] { return m.host.mouse.ReadButtons(); });
    MouseState& s = m.devices.mouse;
    // Once the double-click time has run out the sequence starts over, and a button still down
    // then counts as a new first press.
    if (ReadCountdown(m, Countdown::DoubleClick) == 0) s.click_state = ClickState::Idle;
    if (b != 0 && ReadCountdown(m, Countdown::DoubleClick) == 0) {
        // With a delay of 50 ticks the second press must come within half a second. A delay of 0
        // leaves the countdown at 0, so the block below is skipped and no double click is
        // reported.
        SetCountdown(m, Countdown::DoubleClick, m.config.double_clic_delay);
        s.first_click_buttons = b;
        s.first_click_cell = s.last_cell;
        s.click_state = ClickState::FirstPressHeld;
    }
    if (ReadCountdown(m, Countdown::DoubleClick) != 0) {
        if (s.click_state == ClickState::FirstPressHeld && b == 0) {
            s.click_state = ClickState::FirstReleased;
        } else if (s.click_state == ClickState::DoubleHeld) {
            // Ending the countdown on release makes the next press a fresh first click instead of
            // part of this one.
            if (b == 0) SetCountdown(m, Countdown::DoubleClick, 0);
            // The double click was already returned once, so while its second press is held within
            // the countdown the caller sees no button.
            b = 0;
        } else if (s.click_state == ClickState::FirstReleased && b == s.first_click_buttons &&
                   s.last_cell == s.first_click_cell) {
            // Left pressed, released and pressed again in the same cell returns 1, 0 and then 81h.
            // Another button or another cell leaves the code plain.
            b = static_cast<uint8_t>(b + mouse_button::kDoubleFlag);
            s.click_state = ClickState::DoubleHeld;
        }
    }
    return b;
}

std::optional<MouseWheel> TakeMouseWheel(Machine& m) {
    WheelReport report;
    if (!m.host.mouse.TakeWheel(report)) return std::nullopt;
    NoteInputTaken(m);
    return MouseWheel{{static_cast<uint8_t>(report.x / kMouseUnitsPerCell),
                       static_cast<uint8_t>(report.y / kMouseUnitsPerCell)},
                      report.notches};
}

void DropMouseWheel(Machine& m) { m.host.mouse.DropWheel(); }

void WaitForButtonsUp(Machine& m) {
    while (GetMouseButtons(m) != mouse_button::kNone) {
    }
}

void SetMouseWindow(Machine& m, int x1, int y1, int x2, int y2) {
    m.host.mouse.SetHorizontalRange(x1 * kMouseUnitsPerCell, x2 * kMouseUnitsPerCell);
    m.host.mouse.SetVerticalRange(y1 * kMouseUnitsPerCell, y2 * kMouseUnitsPerCell);
}

}  // namespace kelmo
