// Keeps poll loops from spinning a core. The program's loops poll the mouse and the keyboard as
// fast as they can; when a poll finds nothing new and the same poll found nothing new before,
// with no input arriving, no input taken and no tick in between, the loop is idle: the host
// then sleeps until input arrives or the next countdown runs out. Input taken counts because it
// ends one loop and starts another (a key that closes a window, then a wait for the buttons to
// be up): the new loop's first poll must not sleep before it has drawn its screen. On the tests'
// virtual clock this is also what moves time on in an idle loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelmo {

struct Machine;

enum class PollKind : uint8_t { MouseCell, MouseButtons, Keyboard, Count };

struct PollGate {
    struct Seen {
        bool valid = false;
        uint64_t input_serial = 0;
        uint64_t input_taken = 0;
        uint64_t tick = 0;
    };
    std::array<Seen, static_cast<std::size_t>(PollKind::Count)> last{};
    uint64_t input_taken = 0;  // keystrokes and mouse reports the program has taken
};

// Called by a poll that found nothing to report.
void IdlePoll(Machine& m, PollKind kind);
// Called whenever the program takes a keystroke or a mouse report.
void NoteInputTaken(Machine& m) noexcept;

}  // namespace kelmo
