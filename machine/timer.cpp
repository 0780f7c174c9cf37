/*
 * Derives three countdowns and the calls of the chained handler from the host's clock instead of
 * from a real interrupt. Reading, setting or asking for the next expiry first applies the ticks
 * passed since synced_tick, so the values are current whenever they are used. This works only
 * between InstallTimer and RestoreTimer; outside that span the countdowns stand still.
 */
#include "machine/timer.h"

#include <algorithm>

#include "machine/machine.h"

namespace kelmo {
namespace {

uint16_t& CountdownRef(Timer& t, Countdown which) noexcept {
    switch (which) {
        case Countdown::Delay: return t.delay_countdown;
        case Countdown::DoubleClick: return t.double_click_countdown;
        case Countdown::Idle: return t.idle_countdown;
    }
    return t.delay_countdown;
}

uint16_t CountDown(uint16_t value, uint64_t ticks) noexcept {
    // Stops at 0 rather than wrapping, however many ticks have passed: 5 less 8 gives 0.
    return ticks >= value ? 0 : static_cast<uint16_t>(value - ticks);
}

void SyncTimer(Machine& m) {
    Timer& t = m.devices.timer;
    if (!t.installed) return;
    const uint64_t now = TimerTicksAt(m.host.Now());
    if (now > t.synced_tick) AdvanceTimer(t, now - t.synced_tick);
    // The synced tick never moves back, so no tick is applied twice.
    t.synced_tick = std::max(t.synced_tick, now);
}

}  // namespace

bool TickHandler(Timer& t) noexcept {
    t.idle_countdown = CountDown(t.idle_countdown, 1);
    t.double_click_countdown = CountDown(t.double_click_countdown, 1);
    t.delay_countdown = CountDown(t.delay_countdown, 1);
    const uint32_t sum = uint32_t{t.tick_accumulator} + kTimerDivisor;
    t.tick_accumulator = static_cast<uint16_t>(sum);
    // A carry out of 16 bits marks the moment the slower chained handler is due.
    const bool carried = sum > 0xFFFF;
    if (carried) ++t.chained_calls;
    return carried;
}

void AdvanceTimer(Timer& t, uint64_t ticks) noexcept {
    t.idle_countdown = CountDown(t.idle_countdown, ticks);
    t.double_click_countdown = CountDown(t.double_click_countdown, ticks);
    t.delay_countdown = CountDown(t.delay_countdown, ticks);
    // A 64-bit tick count times the divisor can exceed 64 bits. The bits above the low 16 of the
    // sum are the number of carries that single ticks would have produced.
    __extension__ typedef unsigned __int128 Wide;
    const Wide sum = Wide(t.tick_accumulator) + Wide(ticks) * kTimerDivisor;
    t.chained_calls += static_cast<uint64_t>(sum >> 16);
    t.tick_accumulator = static_cast<uint16_t>(sum & 0xFFFF);
}

void InstallTimer(Machine& m) {
    Timer& t = m.devices.timer;
    t.tick_accumulator = 0;
    t.synced_tick = TimerTicksAt(m.host.Now());
    t.installed = true;
}

void RestoreTimer(Machine& m) {
    // The last ticks must be applied while the timer still counts as installed, since syncing does
    // nothing afterwards.
    SyncTimer(m);
    m.devices.timer.installed = false;
}

uint16_t ReadCountdown(Machine& m, Countdown which) {
    SyncTimer(m);
    return CountdownRef(m.devices.timer, which);
}

void SetCountdown(Machine& m, Countdown which, uint16_t ticks) {
    // Syncing first keeps earlier ticks from being charged to the new value: 50 set 30 ticks after
    // the last sync would otherwise read as 20.
    SyncTimer(m);
    CountdownRef(m.devices.timer, which) = ticks;
}

Nanos NextCountdownExpiry(Machine& m) {
    SyncTimer(m);
    const Timer& t = m.devices.timer;
    if (!t.installed) return kNever;
    uint16_t soonest = 0;
    for (uint16_t c : {t.delay_countdown, t.double_click_countdown, t.idle_countdown}) {
        // A countdown of 0 is not running and is skipped. With 0, 50 and 30000 at tick 1000 the
        // result is the start of tick 1050.
        if (c != 0 && (soonest == 0 || c < soonest)) soonest = c;
    }
    return soonest == 0 ? kNever : TimerTickStart(t.synced_tick + soonest);
}

void Delay(Machine& m, uint16_t ticks) {
    if (ticks == 0) return;
    SetCountdown(m, Countdown::Delay, ticks);
    // Without the timer the countdown would never move; the wait then follows the clock alone.
    const Nanos end = TimerTickStart(TimerTicksAt(m.host.Now()) + ticks);
    while (m.devices.timer.installed ? ReadCountdown(m, Countdown::Delay) != 0 : m.host.Now() < end) {
        // The wait may end early for another countdown, so the loop checks its own condition
        // again.
        m.host.WaitUntil(m.devices.timer.installed ? NextCountdownExpiry(m) : end);
    }
}

}  // namespace kelmo
