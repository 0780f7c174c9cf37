// Keeps poll loops from spinning a core. The program's loops poll the mouse and the keyboard as
// fast as they can; when a poll finds nothing new and the same poll found nothing new before,
// with no input and no tick in between, the loop is idle: the host then sleeps until input
// arrives or the next countdown runs out. On the tests' virtual clock this is also what moves
// time on in an idle loop.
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
        uint64_t tick = 0;
    };
    std::array<Seen, static_cast<std::size_t>(PollKind::Count)> last{};
};

// Called by a poll that found nothing to report.
void IdlePoll(Machine& m, PollKind kind);

}  // namespace kelmo
