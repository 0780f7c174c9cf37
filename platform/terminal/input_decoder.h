// Turns the bytes a terminal sends into keystrokes, mouse reports and answers to our queries.
// Fed byte strings as they arrive, in pieces of any size; a sequence cut between two reads is
// kept until its end comes. A lone ESC is a key only once no more bytes follow it in time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard_buffer.h"

namespace kelmo {

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
inline constexpr Nanos kEscWait = 25'000'000;

// The pointer over a terminal cell (0-based) with these buttons down (bit 0 left, 1 right, 2
// middle).
struct TerminalMouse {
    int column = 0;
    int row = 0;
    uint8_t buttons = 0;
    friend bool operator==(const TerminalMouse&, const TerminalMouse&) = default;
};

// The wheel turned over a terminal cell: notches away from the user are negative.
struct TerminalWheel {
    int column = 0;
    int row = 0;
    int notches = 0;
    friend bool operator==(const TerminalWheel&, const TerminalWheel&) = default;
};

// The terminal's answer to the primary device attributes query.
struct DeviceAttributes {
    bool sixel = false;
    friend bool operator==(const DeviceAttributes&, const DeviceAttributes&) = default;
};

using InputEvent = std::variant<Keystroke, TerminalMouse, TerminalWheel, DeviceAttributes>;

class InputDecoder {
  public:
    // Decodes what it can of the bytes that have arrived by `now`.
    std::vector<InputEvent> Feed(std::string_view bytes, Nanos now);
    // When a pending lone ESC becomes the key; kNever when nothing waits, or when an ESC waits
    // inside a paste for the rest of the end marker.
    Nanos Deadline() const noexcept;
    // Gives up waiting once the deadline has passed: a lone ESC becomes the Esc key, ESC and a
    // letter Alt+letter; an unfinished sequence is dropped without a key.
    std::vector<InputEvent> Expire(Nanos now);

  private:
    enum class Outcome { Done, NeedMore };
    Outcome DecodeOne(std::vector<InputEvent>& out);
    Outcome DecodeEscape(std::vector<InputEvent>& out);
    Outcome DecodeCsi(std::vector<InputEvent>& out);
    Outcome DecodeSs3(std::vector<InputEvent>& out);
    Outcome DecodeUtf8(std::vector<InputEvent>& out);
    Outcome DecodeX10Mouse(std::vector<InputEvent>& out);
    void Drain(std::vector<InputEvent>& out);
    bool IsDigits(size_t from, size_t to) const;
    void Take(size_t n) {
        pending_.erase(0, n);
        ++taken_;
    }
    // What a mouse report says of its button: the SGR form tells a release apart.
    enum class MouseEdge : uint8_t { PressOrMotion, Release };
    void EmitMouse(std::vector<InputEvent>& out, int code, int column, int row, MouseEdge edge);

    std::string pending_;
    Nanos pending_since_ = 0;
    uint64_t taken_ = 0;  // how often bytes were taken, to tell a new wait from an old one
    bool in_paste_ = false;
    bool last_was_cr_ = false;
    uint8_t held_buttons_ = 0;
};

// Of a run of mouse motion only the last place matters, and a fast mouse sends hundreds: motion
// followed at once by more motion with the same buttons is dropped; presses and releases stay.
void DropPassedMotion(std::vector<InputEvent>& events, uint8_t buttons_before);

// The keystroke of a character typed or pasted, as the BIOS gives it; nullopt for characters
// outside code page 437.
std::optional<Keystroke> KeystrokeOfCharacter(char32_t code_point);

}  // namespace kelmo
