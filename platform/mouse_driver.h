// The resident mouse driver: pointer position in driver units (8 a text cell), button bits,
// the show/hide counter and the range the pointer is kept in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace kelmo {

inline constexpr int kMouseUnitsPerCell = 8;
inline constexpr int kMouseMaxX = 639;
inline constexpr int kMouseMaxY = 199;

struct MouseReport {
    int x = 0;            // driver units, 0..639
    int y = 0;            // driver units, 0..199
    uint8_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

// Turns of the wheel where the pointer stood: notches away from the user are negative.
struct WheelReport {
    int x = 0;  // driver units
    int y = 0;
    int notches = 0;
    friend bool operator==(const WheelReport&, const WheelReport&) = default;
};

class MouseDriver {
public:
    // Driver function 00h: pointer hidden, range the whole screen, pointer at the centre.
    void Reset();
    // The driver counts no higher than 0: showing a shown pointer changes nothing, so that one
    // hide always hides it.
    void Show() noexcept {
        if (counter_ < 0) ++counter_;
    }
    void Hide() noexcept { --counter_; }
    // The driver shows the pointer while its counter is 0; hides and shows nest.
    bool PointerShown() const noexcept { return counter_ >= 0; }
    void SetHorizontalRange(int min_x, int max_x);
    void SetVerticalRange(int min_y, int max_y);
    int LowestY() const noexcept { return max_y_; }

    // Where the pointer is now, moved on by any pending motion, and to the place of the next
    // button change, whose buttons stay for ReadButtons.
    MouseReport ReadPosition();
    // The buttons, moved on by at most one pending press or release, so that every change
    // reaches a reader in order even when a press and its release arrive together. Right after
    // ReadPosition, only the change that was pending at that place: a press fed in between
    // waits for the next ReadPosition, so that it is never judged at the place read before it.
    uint8_t ReadButtons();
    // The next pending motion alone, one report at a time, for a reader that follows every
    // place the pointer went; false when nothing is pending or a button change comes first.
    bool TakeMotion(MouseReport& report);
    // The pointer and buttons as the program last read them, without taking anything pending.
    const MouseReport& Current() const noexcept { return current_; }
    bool ChangePending() const noexcept { return !pending_.empty(); }
    std::size_t PendingCount() const noexcept { return pending_.size(); }
    // Where the pointer stands now, pending motion included, for drawing it: the DOS driver
    // moved it at once, not when the program next asked. The buttons are those read; nothing
    // pending is taken.
    MouseReport PointerNow() const noexcept;

    // From the front end: the pointer now stands at (x, y) with these buttons down.
    void Feed(MouseReport report);
    // From the front end: the wheel turned. Turns at one place add up until they are taken.
    void FeedWheel(WheelReport report);
    // The oldest turns not yet taken; false when the wheel has not turned.
    bool TakeWheel(WheelReport& report);
    void DropWheel() noexcept { wheel_.clear(); }

private:
    void ApplyPendingMotion();
    MouseReport Clamp(MouseReport r) const noexcept;

    MouseReport current_{320, 100, 0};
    int counter_ = -1;
    int min_x_ = 0, max_x_ = kMouseMaxX, min_y_ = 0, max_y_ = kMouseMaxY;
    std::deque<MouseReport> pending_;
    std::deque<WheelReport> wheel_;
    // ReadPosition was the last read, and whether a button change waited at the place it gave.
    bool position_read_ = false;
    bool change_at_position_ = false;
};

}  // namespace kelmo
