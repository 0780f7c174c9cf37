// The program's 100 Hz timer: three countdowns of 10 ms ticks, delays, and the chaining of the
// old 18.2 Hz handler. The countdowns are derived from the host's clock: whenever one is read,
// the ticks that have passed since the last reading are applied, exactly as the tick handler
// would have applied them one by one.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kelmo {

struct Machine;

enum class Countdown : uint8_t { Delay, DoubleClick, Idle };

struct Timer {
    bool installed = false;
    uint64_t synced_tick = 0;  // the 100 Hz tick up to which the countdowns are current
    uint16_t delay_countdown = 0;
    uint16_t double_click_countdown = 0;
    uint16_t idle_countdown = 0;
    uint16_t tick_accumulator = 0;
    uint64_t chained_calls = 0;  // how often the previous handler has been called
};

// One tick of the handler: counts the countdowns down and adds to the accumulator; true when
// the addition carried, that is when the previous handler is called.
bool TickHandler(Timer& timer) noexcept;
// n ticks at once, with the same result as n calls of TickHandler.
void AdvanceTimer(Timer& timer, uint64_t ticks) noexcept;

void InstallTimer(Machine& m);
void RestoreTimer(Machine& m);

uint16_t ReadCountdown(Machine& m, Countdown which);
void SetCountdown(Machine& m, Countdown which, uint16_t ticks);
// The first instant at which a running countdown reaches 0; kNever when none runs.
Nanos NextCountdownExpiry(Machine& m);

// Waits the given number of ticks; the screen is shown and input gathered meanwhile.
void Delay(Machine& m, uint16_t ticks);

}  // namespace kelmo
