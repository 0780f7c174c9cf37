#include "platform/host.h"

#include <poll.h>

#include <algorithm>

namespace kelmo {
namespace {

// The longest sleep on a device without a look at input: keys (ESC above all) keep arriving.
constexpr Nanos kDeviceSleepSlice = 10'000'000;

Nanos WallNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

short Frontend::WaitOnDevice(Host& host, int fd, short events, Nanos deadline) {
    host.Pump();
    const Nanos start = host.Now();
    const Nanos sleep = std::clamp<Nanos>(deadline - start, 0, kDeviceSleepSlice);
    pollfd p{fd, events, 0};
    const timespec timeout{static_cast<time_t>(sleep / 1'000'000'000),
                           static_cast<long>(sleep % 1'000'000'000)};
    const Nanos wall_start = WallNow();
    const bool hung_up =
        ppoll(&p, 1, &timeout, nullptr) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    // A device that has hung up stays "ready" for good: sleep the slice out instead.
    if (hung_up) nanosleep(&timeout, nullptr);
    const Nanos slept = WallNow() - wall_start;
    if (host.Now() - start < slept) host.WaitUntil(std::min(deadline, start + slept));
    host.Pump();
    return hung_up ? 0 : static_cast<short>(p.revents & events);
}

void Host::SetVideoMode(VideoMode mode) {
    video.mode = mode;
    text.Clear(0x07);
    graphics.Reset();
    video.cursor_column = video.cursor_row = 0;
}

void Host::DeliverKey(Keystroke k) {
    keyboard.Push(k);
    ++input_serial;
}

void Host::DeliverMouse(MouseReport report) {
    mouse.Feed(report);
    ++input_serial;
}

void Host::DeliverWheel(WheelReport report) {
    mouse.FeedWheel(report);
    ++input_serial;
}

}  // namespace kelmo
