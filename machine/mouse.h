// The mouse in text cells, with double clicks recognised from the raw button state.
#pragma once

#include <cstdint>
#include <optional>

namespace kelmo {

struct Machine;

// Button codes the program tests.
namespace mouse_button {
inline constexpr uint8_t kNone = 0, kLeft = 1, kRight = 2, kDoubleFlag = 0x80;
inline constexpr uint8_t kLeftDouble = 0x81, kRightDouble = 0x82;
}  // namespace mouse_button

struct MouseCell {
    uint8_t column = 0;
    uint8_t row = 0;
    friend bool operator==(const MouseCell&, const MouseCell&) = default;
};

// ClickState: no click under way, the first press held, the first press released and the
// second awaited, a double click reported with its second press still held.
enum class ClickState : uint8_t { Idle, FirstPressHeld, FirstReleased, DoubleHeld };

struct MouseState {
    MouseCell last_cell;                      // LastMouseCell
    ClickState click_state = ClickState::Idle;  // ClickState
    uint8_t first_click_buttons = 0;
    MouseCell first_click_cell;
};

// How far one notch of the wheel scrolls a list.
inline constexpr int kWheelLinesPerNotch = 3;

// Turns of the wheel over a cell, notches away from the user negative.
struct MouseWheel {
    MouseCell cell;
    int notches = 0;
};

void ResetMouse(Machine& m);
void ShowMouse(Machine& m);
void HideMouse(Machine& m);
MouseCell GetMouseCell(Machine& m);
uint8_t GetMouseButtons(Machine& m);
// Polls until no mouse button is down.
void WaitForButtonsUp(Machine& m);
// While a button is held: waits for the pointer's next report and gives its cell, every motion
// one at a time in order; nullopt when a button change comes next, which GetMouseButtons reads.
std::optional<MouseCell> NextMotionCell(Machine& m);
// The oldest turns of the wheel the program has not taken yet.
std::optional<MouseWheel> TakeMouseWheel(Machine& m);
// Forgets the turns not taken yet.
void DropMouseWheel(Machine& m);
void SetMouseWindow(Machine& m, int x1, int y1, int x2, int y2);

}  // namespace kelmo
