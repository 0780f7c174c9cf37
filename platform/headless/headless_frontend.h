// The tests' front end: input comes from a script of timed events on a virtual clock, and the
// clock moves only when the program waits, so a 1.1 s time-out costs no wall time.
#pragma once

#include <deque>
#include <functional>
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

// The program ran on past the test's cap of virtual time: a loop that would never end, such as
// a main loop whose idle countdowns keep the clock moving after the script has ended.
class VirtualTimeCapReached : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No test needs more virtual time than this; a loop that runs past it is stopped.
inline constexpr Nanos kDefaultTimeCap = Nanos{3600} * 1'000'000'000;

struct ScriptEvent {
    Nanos at = 0;
    std::variant<Keystroke, MouseReport, WheelReport> input;
};

class HeadlessFrontend final : public Frontend {
public:
    explicit HeadlessFrontend(VirtualClock& clock) : clock_(clock) {}

    // Events are kept in the order given; each becomes input once the clock reaches its time.
    void Schedule(ScriptEvent event) { script_.push_back(event); }
    bool ScriptDone() const noexcept { return script_.empty(); }
    size_t EventsLeft() const noexcept { return script_.size(); }
    // The virtual time after which any pump or wait throws VirtualTimeCapReached.
    void SetTimeCap(Nanos cap) noexcept { time_cap_ = cap; }
    // Called whenever the program waits without a deadline, that is for the user, before the
    // wait; it may schedule the input that ends it.
    void SetUserWaitWatch(std::function<void()> watch) { user_wait_watch_ = std::move(watch); }

    void Pump(Host& host) override;
    // Jumps the clock to the next scripted event or the deadline, whichever comes first. A wait
    // without deadline when the script is done can never end: it throws ScriptExhausted. A wait
    // that would take the clock past the cap throws VirtualTimeCapReached.
    void WaitUntil(Host& host, Nanos deadline) override;

private:
    void DeliverDue(Host& host);
    void StopAtCap(Nanos wake) const;
    // Where the script stands: events given, events left and the next one's time.
    std::string ScriptPosition() const;

    VirtualClock& clock_;
    std::deque<ScriptEvent> script_;
    size_t events_given_ = 0;
    Nanos time_cap_ = kDefaultTimeCap;
    std::function<void()> user_wait_watch_;
};

}  // namespace kelmo
