/*
 * Plays a script of timed input to the host on a virtual clock. Pump delivers what is due at the
 * present time, while WaitUntil moves the clock to the next event or deadline and delivers again.
 * Both check the time cap, and a run that cannot go on ends in an exception that tells where the
 * script stood.
 */
#include "platform/headless/headless_frontend.h"

#include <algorithm>

namespace kelmo {
namespace {

std::string Millis(Nanos t) {
    return std::to_string(t / 1'000'000) + " ms";
}

}  // namespace

void HeadlessFrontend::Pump(Host& host) {
    StopAtCap(clock_.Now());
    DeliverDue(host);
}

void HeadlessFrontend::WaitUntil(Host& host, Nanos deadline) {
    DeliverDue(host);
    // Runs before the test for an empty script, so that input it schedules can still save the
    // wait.
    if (deadline == kNever && user_wait_watch_) user_wait_watch_();
    if (script_.empty() && deadline == kNever) {
        throw ScriptExhausted("the program waits for input after the script has ended (at " +
                              Millis(clock_.Now()) + ", " + ScriptPosition() + ")");
    }
    const Nanos wake = script_.empty() ? deadline : std::min(deadline, script_.front().at);
    // Checked before the clock moves, so the message gives the time before the jump; a wake
    // exactly at the cap passes.
    StopAtCap(wake);
    clock_.AdvanceTo(wake);
    DeliverDue(host);
}

void HeadlessFrontend::StopAtCap(Nanos wake) const {
    if (wake <= time_cap_) return;
    throw VirtualTimeCapReached("the program ran past the test's cap of " + Millis(time_cap_) +
                                " of virtual time (at " + Millis(clock_.Now()) + ", " +
                                ScriptPosition() + ")");
}

std::string HeadlessFrontend::ScriptPosition() const {
    std::string position = std::to_string(events_given_) + " scripted events given, ";
    if (script_.empty()) return position + "none left";
    return position + std::to_string(script_.size()) + " left, the next at " +
           Millis(script_.front().at);
}

void HeadlessFrontend::DeliverDue(Host& host) {
    // Looks at the front only: an event queued behind a later one waits for it, whatever its own
    // time.
    while (!script_.empty() && script_.front().at <= clock_.Now()) {
        const ScriptEvent event = script_.front();
        script_.pop_front();
        ++events_given_;
        if (const auto* key = std::get_if<Keystroke>(&event.input)) {
            host.DeliverKey(*key);
        } else if (const auto* wheel = std::get_if<WheelReport>(&event.input)) {
            host.DeliverWheel(*wheel);
        } else {
            host.DeliverMouse(std::get<MouseReport>(event.input));
        }
    }
}

}  // namespace kelmo
