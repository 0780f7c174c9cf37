#include "machine/poll_gate.h"

#include <algorithm>

#include "machine/machine.h"
#include "machine/timer.h"

namespace kelmo {
namespace {

// Input already taken in but not read yet (a key typed during a delay, say) is not slept over:
// a loop that reads it finds it within a tick, and one that does not still moves on tick by tick.
Nanos IdleDeadline(Machine& m) {
    const Nanos next = NextCountdownExpiry(m);
    if (m.host.keyboard.Empty() && !m.host.mouse.ChangePending()) return next;
    return std::min(next, TimerTickStart(TimerTicksAt(m.host.Now()) + 1));
}

}  // namespace

void IdlePoll(Machine& m, PollKind kind) {
    PollGate& gate = m.devices.poll_gate;
    auto& seen = gate.last[static_cast<size_t>(kind)];
    const uint64_t tick = TimerTicksAt(m.host.Now());
    const bool repeated = seen.valid && seen.input_serial == m.host.input_serial &&
                          seen.input_taken == gate.input_taken && seen.tick == tick;
    if (repeated) m.host.WaitUntil(IdleDeadline(m));
    // A wait that brought input makes this a poll with news: the next poll must not sleep
    // before its caller has seen that news.
    const bool news = repeated && m.host.input_serial != seen.input_serial;
    seen = {!news, m.host.input_serial, gate.input_taken, TimerTicksAt(m.host.Now())};
}

void NoteInputTaken(Machine& m) noexcept {
    ++m.devices.poll_gate.input_taken;
}

}  // namespace kelmo
