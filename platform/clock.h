// Monotonic time and the PC's two tick rates derived from it: the program's 100 Hz timer
// (1 193 182 / 11 931 ticks a second) and the BIOS timer (11 931 / 65 536 of those).
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

namespace kelmo {

using Nanos = int64_t;
inline constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
inline constexpr int64_t kPitHz = 1'193'182;
inline constexpr int64_t kTimerDivisor = 11'931;
inline constexpr int64_t kBiosDivisor = 65'536;

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since the clock's own start.
    virtual Nanos Now() const noexcept = 0;
    // The same time, read at a fraction of the cost but possibly some milliseconds behind, for
    // checks that are asked very often and measure in seconds.
    virtual Nanos CoarseNow() const noexcept { return Now(); }
};

// The host's monotonic clock.
class SystemClock final : public Clock {
public:
    SystemClock();
    Nanos Now() const noexcept override;
    Nanos CoarseNow() const noexcept override;

private:
    Nanos origin_;
};

// A clock that moves only when told: the tests' time, in which a wait costs no wall time.
class VirtualClock final : public Clock {
public:
    Nanos Now() const noexcept override { return now_; }
    void AdvanceTo(Nanos t) noexcept {
        if (t > now_) now_ = t;
    }
    void Advance(Nanos d) noexcept { AdvanceTo(now_ + d); }

private:
    Nanos now_ = 0;
};

// Whole 100 Hz ticks elapsed at time t, and the first instant of tick n.
uint64_t TimerTicksAt(Nanos t) noexcept;
Nanos TimerTickStart(uint64_t tick) noexcept;
// Whole BIOS ticks elapsed at time t: one for each time the 100 Hz tick accumulator carries.
uint64_t BiosTicksAt(Nanos t) noexcept;

// The local date and time as YYYYMMDD-HHMMSS, for names of files written at that moment.
std::string TimeStamp(const std::tm& local);
std::string LocalTimeStampNow();

}  // namespace kelmo
