// How a wait on a real device sleeps: in the kernel on the device's descriptor, in short slices
// so that keys (ESC above all) keep arriving.
#pragma once

#include "platform/clock.h"

namespace kelmo {

struct Host;

inline constexpr Nanos kDeviceSleepSlice = 10'000'000;  // 10 ms

// Sleeps until the descriptor is ready for `events`, a slice has passed, or the deadline. The
// time slept is time that has passed for the host: on a clock that moves only when the program
// waits, the clock is moved on by it, so time-outs work there too.
void SleepOnDevice(Host& host, int fd, short events, Nanos deadline);

}  // namespace kelmo
