#include "platform/headless/headless_frontend.h"

#include <algorithm>

namespace kelmo {

void HeadlessFrontend::Pump(Host& host) { DeliverDue(host); }

void HeadlessFrontend::WaitUntil(Host& host, Nanos deadline) {
    DeliverDue(host);
    if (script_.empty() && deadline == kNever) {
        throw ScriptExhausted("the program waits for input after the script has ended (at " +
                              std::to_string(clock_.Now() / 1'000'000) + " ms)");
    }
    const Nanos wake = script_.empty() ? deadline : std::min(deadline, script_.front().at);
    clock_.AdvanceTo(wake);
    DeliverDue(host);
}

void HeadlessFrontend::DeliverDue(Host& host) {
    while (!script_.empty() && script_.front().at <= clock_.Now()) {
        const ScriptEvent event = script_.front();
        script_.pop_front();
        if (const auto* key = std::get_if<Keystroke>(&event.input)) {
            host.DeliverKey(*key);
        } else {
            host.DeliverMouse(std::get<MouseReport>(event.input));
        }
    }
}

}  // namespace kelmo
