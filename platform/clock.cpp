/*
 * Measures nanoseconds from construction, converts them to PC tick counts and formats local time
 * as text. Both clock reads subtract the same origin, and BIOS ticks are computed from whole timer
 * ticks.
 */
#include "platform/clock.h"

#include <time.h>

namespace kelmo {
namespace {

__extension__ typedef unsigned __int128 Wide;
constexpr Wide kNanosPerSecond = 1'000'000'000;

Nanos MonotonicNow(clockid_t id = CLOCK_MONOTONIC) noexcept {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

SystemClock::SystemClock() : origin_(MonotonicNow()) {}

Nanos SystemClock::Now() const noexcept { return MonotonicNow() - origin_; }

// The kernel's last tick of the same clock: no hardware counter is read.
Nanos SystemClock::CoarseNow() const noexcept {
    return MonotonicNow(CLOCK_MONOTONIC_COARSE) - origin_;
}

uint64_t TimerTicksAt(Nanos t) noexcept {
    if (t <= 0) return 0;
    // In 64 bits t * kPitHz would overflow after about two hours. The guard above keeps a negative
    // t from turning into a huge unsigned value.
    return static_cast<uint64_t>(Wide(t) * kPitHz / (kNanosPerSecond * kTimerDivisor));
}

Nanos TimerTickStart(uint64_t tick) noexcept {
    // The smallest t with TimerTicksAt(t) == tick.
    const Wide num = Wide(tick) * kNanosPerSecond * kTimerDivisor;
    // Rounding up makes tick 1 start at 9 999 313 ns; one nanosecond earlier still counts as tick
    // 0.
    return static_cast<Nanos>((num + kPitHz - 1) / kPitHz);
}

uint64_t BiosTicksAt(Nanos t) noexcept {
    // Five timer ticks make 59 655, which is 0 BIOS ticks; the sixth makes 71 586, which is 1.
    return static_cast<uint64_t>(Wide(TimerTicksAt(t)) * kTimerDivisor / kBiosDivisor);
}

std::string TimeStamp(const std::tm& local) {
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string LocalTimeStampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TimeStamp(local);
}

}  // namespace kelmo
