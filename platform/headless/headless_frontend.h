// The tests' front end: input comes from a script of timed events on a virtual clock, and the
// clock moves only when the program waits, so a 1.1 s time-out costs no wall time.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <variant>

#include "platform/host.h"

namespace kelmo {

// The program waited for input that the script never gives.
class ScriptExhausted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScriptEvent {
    Nanos at = 0;
    std::variant<Keystroke, MouseReport> input;
};

class HeadlessFrontend final : public Frontend {
public:
    explicit HeadlessFrontend(VirtualClock& clock) : clock_(clock) {}

    // Events are kept in the order given; each becomes input once the clock reaches its time.
    void Schedule(ScriptEvent event) { script_.push_back(event); }
    bool ScriptDone() const noexcept { return script_.empty(); }
    size_t EventsLeft() const noexcept { return script_.size(); }

    void Pump(Host& host) override;
    // Jumps the clock to the next scripted event or the deadline, whichever comes first. A wait
    // without deadline when the script is done can never end: it throws ScriptExhausted.
    void WaitUntil(Host& host, Nanos deadline) override;

private:
    void DeliverDue(Host& host);

    VirtualClock& clock_;
    std::deque<ScriptEvent> script_;
};

}  // namespace kelmo
