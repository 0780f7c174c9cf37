// Key codes: one byte per keystroke, the character, or the scan code + 80h for keys without one.
#pragma once

#include <cstdint>

#include "platform/keyboard_buffer.h"

namespace kelmo {

struct Machine;

namespace key {
inline constexpr uint8_t kBackspace = 0x08, kTab = 0x09, kEnter = 0x0D, kEsc = 0x1B;
inline constexpr uint8_t kF1 = 0x80 + scan::kF1, kF2 = 0x80 + scan::kF2, kF4 = 0x80 + scan::kF4,
                         kF5 = 0x80 + scan::kF5, kF6 = 0x80 + scan::kF6, kF9 = 0x80 + scan::kF9,
                         kF10 = 0x80 + scan::kF10;
inline constexpr uint8_t kHome = 0x80 + scan::kHome, kUp = 0x80 + scan::kUp,
                         kPgUp = 0x80 + scan::kPgUp, kLeft = 0x80 + scan::kLeft,
                         kRight = 0x80 + scan::kRight, kEnd = 0x80 + scan::kEnd,
                         kDown = 0x80 + scan::kDown, kPgDn = 0x80 + scan::kPgDn,
                         kIns = 0x80 + scan::kIns, kDel = 0x80 + scan::kDel;
}  // namespace key

uint8_t KeyCodeOf(Keystroke k) noexcept;

// True when a keystroke waits in the BIOS buffer; it stays there. Called again and again with
// nothing new, it lets the program sleep: it is the poll of a waiting loop.
bool KeyWaiting(Machine& m);
// The same answer for a one-off look (throwing away a key left over, say), which never sleeps.
bool KeyInBuffer(Machine& m);
// Waits for a keystroke, takes it and returns its key code.
uint8_t ReadKeyCode(Machine& m);
// The same, the keystroke whole: what text input needs of a character beyond ASCII.
Keystroke ReadKeystroke(Machine& m);
// The character a keystroke types beyond ASCII: the one typed, or the code page 437 byte's
// glyph (a keystroke made by Alt and the numeric keypad); 0 for any other key.
char32_t TypedBeyondAscii(Keystroke k) noexcept;
// Takes a waiting keystroke, if any, with a to z turned to A to Z; key is 0 when none waits.
bool PollKey(Machine& m, uint8_t& key);

}  // namespace kelmo
