/*
 * Flips the text screen left to right for a while and sets the random idle countdown.
 */
#include "machine/mirror.h"

#include <random>
#include <utility>

#include "machine/machine.h"

namespace kelmo {

void MirrorScreen(Machine& m) {
    TextPage& page = m.host.text;
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns / 2; ++col) {
            std::swap(page.At(col, row), page.At(kTextColumns - 1 - col, row));
        }
    }
    ShowMouse(m);
    Delay(m, kMirrorTicks);
    HideMouse(m);
}

void ArmIdleCountdown(Machine& m) {
    const uint16_t range = m.config.joke_range;
    uint16_t ticks = 0;
    if (range != 0) {
        // The test for 0 above keeps range - 1u from wrapping to a huge bound. A range of 30000
        // gives 30000 to 59999 ticks.
        std::uniform_int_distribution<uint32_t> extra(0, range - 1u);
        ticks = static_cast<uint16_t>(range + extra(m.devices.random));
    }
    SetCountdown(m, Countdown::Idle, ticks);
}

}  // namespace kelmo
