/*
 * Queues pointer reports and hands them to a polling program without losing a click. A report at
 * the front with the same buttons as current_ is plain motion; one with other buttons is a press
 * or release, and motion handling stops there. Position reports are clamped when taken, not when
 * fed, so the range in force at that moment applies.
 */
#include "platform/mouse_driver.h"

#include <algorithm>

namespace kelmo {

// Queued reports, wheel turns and the button state survive a reset. From -1, one Show makes the
// pointer visible.
void MouseDriver::Reset() {
    counter_ = -1;
    min_x_ = 0, max_x_ = kMouseMaxX, min_y_ = 0, max_y_ = kMouseMaxY;
    current_.x = 320;
    current_.y = 100;
}

void MouseDriver::SetHorizontalRange(int min_x, int max_x) {
    // Limits given in the wrong order are swapped before clamping: 700 and 100 give the range
    // 100..639.
    min_x_ = std::clamp(std::min(min_x, max_x), 0, kMouseMaxX);
    max_x_ = std::clamp(std::max(min_x, max_x), 0, kMouseMaxX);
    current_ = Clamp(current_);
}

void MouseDriver::SetVerticalRange(int min_y, int max_y) {
    min_y_ = std::clamp(std::min(min_y, max_y), 0, kMouseMaxY);
    max_y_ = std::clamp(std::max(min_y, max_y), 0, kMouseMaxY);
    current_ = Clamp(current_);
}

MouseReport MouseDriver::ReadPosition() {
    ApplyPendingMotion();
    position_read_ = true;
    // ApplyPendingMotion has used up the leading motion, so whatever is still at the front changes
    // the buttons. Only its place is taken here; the report stays queued for ReadButtons.
    change_at_position_ = !pending_.empty();
    if (!pending_.empty()) {
        const MouseReport next = Clamp(pending_.front());
        current_.x = next.x;
        current_.y = next.y;
    }
    return current_;
}

uint8_t MouseDriver::ReadButtons() {
    const bool fenced = position_read_;
    position_read_ = false;
    // No change waited at the place just read, so anything queued since stays there until a later
    // read.
    if (fenced && !change_at_position_) return current_.buttons;
    if (!fenced) ApplyPendingMotion();
    if (!pending_.empty()) {
        current_ = Clamp(pending_.front());
        pending_.pop_front();
    }
    return current_.buttons;
}

bool MouseDriver::TakeMotion(MouseReport& report) {
    position_read_ = false;
    if (pending_.empty() || pending_.front().buttons != current_.buttons) return false;
    current_ = Clamp(pending_.front());
    pending_.pop_front();
    report = current_;
    return true;
}

MouseReport MouseDriver::PointerNow() const noexcept {
    if (pending_.empty()) return current_;
    const MouseReport latest = Clamp(pending_.back());
    return {latest.x, latest.y, current_.buttons};
}

void MouseDriver::Feed(MouseReport report) { pending_.push_back(report); }

void MouseDriver::FeedWheel(WheelReport report) {
    const MouseReport at = Clamp({report.x, report.y, 0});
    report.x = at.x;
    report.y = at.y;
    // Only the newest entry can absorb a turn, which keeps turns at different places in order.
    if (!wheel_.empty() && wheel_.back().x == report.x && wheel_.back().y == report.y) {
        wheel_.back().notches += report.notches;
    } else {
        wheel_.push_back(report);
    }
}

bool MouseDriver::TakeWheel(WheelReport& report) {
    if (wheel_.empty()) return false;
    report = wheel_.front();
    wheel_.pop_front();
    return true;
}

void MouseDriver::ApplyPendingMotion() {
    while (!pending_.empty() && pending_.front().buttons == current_.buttons) {
        current_ = Clamp(pending_.front());
        pending_.pop_front();
    }
}

MouseReport MouseDriver::Clamp(MouseReport r) const noexcept {
    r.x = std::clamp(r.x, min_x_, max_x_);
    r.y = std::clamp(r.y, min_y_, max_y_);
    return r;
}

}  // namespace kelmo
