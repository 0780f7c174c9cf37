#include "platform/mouse_driver.h"

#include <algorithm>

namespace kelmo {

void MouseDriver::Reset() {
    counter_ = -1;
    min_x_ = 0, max_x_ = kMouseMaxX, min_y_ = 0, max_y_ = kMouseMaxY;
    current_.x = 320;
    current_.y = 100;
}

void MouseDriver::SetHorizontalRange(int min_x, int max_x) {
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
    if (!pending_.empty()) {
        const MouseReport next = Clamp(pending_.front());
        current_.x = next.x;
        current_.y = next.y;
    }
    return current_;
}

uint8_t MouseDriver::ReadButtons() {
    ApplyPendingMotion();
    if (!pending_.empty()) {
        current_ = Clamp(pending_.front());
        pending_.pop_front();
    }
    return current_.buttons;
}

bool MouseDriver::TakeMotion(MouseReport& report) {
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
