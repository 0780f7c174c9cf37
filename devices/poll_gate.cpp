#include "devices/poll_gate.h"

#include "devices/machine.h"
#include "devices/timer.h"

namespace kelmo {

void IdlePoll(Machine& m, PollKind kind) {
    auto& seen = m.devices.poll_gate.last[static_cast<size_t>(kind)];
    const uint64_t tick = TimerTicksAt(m.host.Now());
    const bool repeated =
        seen.valid && seen.input_serial == m.host.input_serial && seen.tick == tick;
    if (repeated) m.host.WaitUntil(NextCountdownExpiry(m));
    // A wait that brought input makes this a poll with news: the next poll must not sleep
    // before its caller has seen that news.
    const bool news = repeated && m.host.input_serial != seen.input_serial;
    seen = {!news, m.host.input_serial, TimerTicksAt(m.host.Now())};
}

}  // namespace kelmo
