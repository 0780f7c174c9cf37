/*
 * Waits for a device with one poll of at most 10 ms, pumping the host before and after, and then
 * brings the host's clock up to the wall time slept.
 */
#include "platform/devices/fd_wait.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "platform/host.h"

namespace kelmo {
namespace {

Nanos WallNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

void SleepOnDevice(Host& host, int fd, short events, Nanos deadline) {
    host.Pump();
    const Nanos start = host.Now();
    const Nanos sleep = std::clamp<Nanos>(deadline - start, 0, kDeviceSleepSlice);
    pollfd p{fd, events, 0};
    const Nanos wall_start = WallNow();
    // Rounded up, because truncating would turn a remaining 0.3 ms into a zero timeout and make
    // the caller spin.
    const int timeout_ms = static_cast<int>((sleep + 999'999) / 1'000'000);
    if (poll(&p, 1, timeout_ms) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // A device that has hung up stays "ready" for good: sleep the slice out instead.
        const timespec rest{0, static_cast<long>(sleep)};
        nanosleep(&rest, nullptr);
    }
    const Nanos slept = WallNow() - wall_start;
    // A clock that runs by itself has already advanced by this much, so only a lagging one is
    // moved.
    if (host.Now() - start < slept) host.WaitUntil(std::min(deadline, start + slept));
    host.Pump();
}

}  // namespace kelmo
