/*
 * Passes keystrokes through in arrival order, from an unbounded host queue into a small ring that
 * readers see. Push and Pop both end in Refill, so the host queue holds something only while the
 * ring is full. The letter lookup shares no state with this.
 */
#include "platform/keyboard_buffer.h"

#include <string_view>

namespace kelmo {

uint8_t scan::OfLetter(char letter) noexcept {
    // Scan codes follow the rows of the keyboard, not the alphabet.
    constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
    const char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter + 32) : letter;
    for (int row = 0; row < 3; ++row) {
        const auto pos = kRows[row].find(lower);
        // For example, 's' is at place 1 of the second row, giving 0x1E + 1 = 0x1F.
        if (pos != std::string_view::npos) return static_cast<uint8_t>(kRowStart[row] + pos);
    }
    return 0;
}

void KeyboardBuffer::Push(Keystroke k) {
    host_queue_.push_back(k);
    Refill();
}

std::optional<Keystroke> KeyboardBuffer::Peek() const noexcept {
    if (count_ == 0) return std::nullopt;
    return ring_[head_];
}

std::optional<Keystroke> KeyboardBuffer::Pop() {
    if (count_ == 0) return std::nullopt;
    const Keystroke k = ring_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    Refill();
    return k;
}

void KeyboardBuffer::Clear() {
    // Both stages must be emptied, or the next Push would bring old keystrokes back.
    head_ = count_ = 0;
    host_queue_.clear();
}

void KeyboardBuffer::Refill() {
    while (count_ < kCapacity && !host_queue_.empty()) {
        ring_[(head_ + count_) % kCapacity] = host_queue_.front();
        host_queue_.pop_front();
        ++count_;
    }
}

}  // namespace kelmo
