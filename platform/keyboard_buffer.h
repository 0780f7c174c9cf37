// The BIOS keyboard buffer: 15 keystrokes of character and scan code, with a host queue in front
// of it so that a burst of input (a paste) loses nothing while the buffer is full.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace kelmo {

struct Keystroke {
    uint8_t ch = 0;    // character code, 0 for keys without one
    uint8_t scan = 0;  // BIOS scan code
    // A character beyond ASCII as typed, its Unicode code point (ch is then its code page 437
    // byte, or 0 where it has none); 0 for every other key.
    char32_t text = 0;
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// BIOS scan codes of the keys that have no character.
namespace scan {
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                         kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                         kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
// The scan code of a letter key, for Alt+letter; 0 for anything but a to z / A to Z.
uint8_t OfLetter(char letter) noexcept;
}  // namespace scan

class KeyboardBuffer {
public:
    static constexpr int kCapacity = 15;

    // The front end hands every keystroke here; it waits in the host queue until the BIOS
    // buffer has room.
    void Push(Keystroke k);
    bool Empty() const noexcept { return count_ == 0; }
    // The oldest keystroke in the BIOS buffer, left there.
    std::optional<Keystroke> Peek() const noexcept;
    // Takes the oldest keystroke out; the host queue refills the freed slot.
    std::optional<Keystroke> Pop();
    int BiosCount() const noexcept { return count_; }
    void Clear();

private:
    void Refill();

    std::array<Keystroke, kCapacity> ring_{};
    int head_ = 0;
    int count_ = 0;
    std::deque<Keystroke> host_queue_;
};

}  // namespace kelmo
