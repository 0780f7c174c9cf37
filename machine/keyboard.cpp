/*
 * Turns keystrokes from the host's buffer into one-byte key codes, by polling or by waiting. Each
 * look pumps the host first, and taking a key is reported to the poll gate.
 */
#include "machine/keyboard.h"

#include "machine/machine.h"
#include "machine/poll_gate.h"
#include "machine/timer.h"
#include "platform/cp437.h"

namespace kelmo {

uint8_t KeyCodeOf(Keystroke k) noexcept {
    // A key without a character gets bit 7 set on its scan code: scan 3Bh gives BBh.
    return k.ch != 0 ? k.ch : static_cast<uint8_t>(k.scan | 0x80);
}

bool KeyInBuffer(Machine& m) {
    m.host.Pump();
    return !m.host.keyboard.Empty();
}

bool KeyWaiting(Machine& m) {
    if (KeyInBuffer(m)) return true;
    IdlePoll(m, PollKind::Keyboard);
    // The idle poll may have slept until a key came, so the buffer is checked again.
    return !m.host.keyboard.Empty();
}

Keystroke ReadKeystroke(Machine& m) {
    m.host.Pump();
    while (m.host.keyboard.Empty()) m.host.WaitUntil(NextCountdownExpiry(m));
    NoteInputTaken(m);
    return *m.host.keyboard.Pop();
}

uint8_t ReadKeyCode(Machine& m) {
    return KeyCodeOf(ReadKeystroke(m));
}

char32_t TypedBeyondAscii(Keystroke k) noexcept {
    if (k.text != 0) return k.text;
    return k.ch >= 0x80 ? Cp437ToUnicode(k.ch) : 0;
}

bool PollKey(Machine& m, uint8_t& key) {
    key = 0;
    if (!KeyWaiting(m)) return false;
    key = ReadKeyCode(m);
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 0x20);
    return true;
}

}  // namespace kelmo
