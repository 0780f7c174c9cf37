#include "platform/terminal/terminal_frontend.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace kelmo {
namespace {

// How often a pump looks at the terminal for input: the cable's waits pump many thousand times a
// second, and a look is a system call.
constexpr Nanos kInputLookInterval = 1'000'000;
// How long the terminal may take to answer the device attributes query.
constexpr Nanos kQueryWait = 300'000'000;

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Under tmux or screen the kitty variables may be inherited from the terminal outside, but the
// multiplexer does not pass the pictures through to it.
bool InsideMultiplexer(const EnvironmentLookup& env) {
    const std::string_view term = env("TERM");
    return !env("TMUX").empty() || !env("STY").empty() || term.starts_with("screen") ||
           term.starts_with("tmux");
}

bool KittyGraphicsKnown(const EnvironmentLookup& env) {
    if (InsideMultiplexer(env)) return false;
    const std::string_view term = env("TERM"), program = env("TERM_PROGRAM");
    return term.find("kitty") != std::string_view::npos || !env("KITTY_WINDOW_ID").empty() ||
           program == "WezTerm" || program == "ghostty";
}

constexpr pollfd kNoDevice{-1, 0, 0};

bool HungUp(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

timespec TimeoutOf(Nanos span) {
    const Nanos wait = std::max<Nanos>(span, 0);
    return {static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
}

int PollTimeout(Nanos now, Nanos wake) {
    if (wake == kNever) return -1;
    if (wake <= now) return 0;
    const Nanos ms = (wake - now + 999'999) / 1'000'000;
    return static_cast<int>(std::min<Nanos>(ms, INT_MAX));
}

// Asks the terminal for its device attributes; parameter 4 in the answer means sixel. What the
// user types meanwhile is kept.
bool TerminalHasSixel(Tty& tty, InputDecoder& decoder, Clock& clock,
                      std::vector<InputEvent>& early_events) {
    tty.Write("\x1b[c");
    const Nanos give_up = clock.Now() + kQueryWait;
    while (clock.Now() < give_up) {
        pollfd p{tty.fd(), POLLIN, 0};
        if (poll(&p, 1, PollTimeout(clock.Now(), give_up)) <= 0) continue;
        std::optional<bool> sixel;
        for (const InputEvent& e : decoder.Feed(tty.ReadAvailable(), clock.Now())) {
            if (const auto* answer = std::get_if<DeviceAttributes>(&e)) {
                sixel = answer->sixel;
            } else {
                early_events.push_back(e);
            }
        }
        if (sixel) return *sixel;
    }
    return false;
}

}  // namespace

TerminalTraits TraitsFromEnvironment(const EnvironmentLookup& env) {
    TerminalTraits traits;
    traits.utf8 = LocaleIsUtf8();
    const std::string_view colorterm = env("COLORTERM");
    traits.truecolor = colorterm == "truecolor" || colorterm == "24bit";
    traits.cursor_shapes = env("TERM") != "linux";
    traits.pixels = KittyGraphicsKnown(env) ? PixelProtocol::Kitty : PixelProtocol::Braille;
    return traits;
}

std::unique_ptr<TerminalFrontend> TerminalFrontend::Open(Clock& clock, std::string& error) {
    std::unique_ptr<Tty> tty = Tty::Open(error);
    if (!tty) return nullptr;
    tty->Enter();
    TerminalTraits traits = TraitsFromEnvironment(Env);
    InputDecoder decoder;
    std::vector<InputEvent> early_events;
    const bool sixel = TerminalHasSixel(*tty, decoder, clock, early_events);
    if (traits.pixels == PixelProtocol::Braille && sixel) traits.pixels = PixelProtocol::Sixel;
    return std::unique_ptr<TerminalFrontend>(new TerminalFrontend(
        std::move(tty), clock, traits, std::move(decoder), std::move(early_events)));
}

TerminalFrontend::TerminalFrontend(std::unique_ptr<Tty> tty, Clock& clock, TerminalTraits traits,
                                   InputDecoder decoder, std::vector<InputEvent> early_events)
    : tty_(std::move(tty)),
      clock_(clock),
      decoder_(std::move(decoder)),
      writer_(traits),
      size_(tty_->Size()),
      early_events_(std::move(early_events)) {}

void TerminalFrontend::Restore() {
    tty_.reset();
}

void TerminalFrontend::Pump(Host& host) {
    if (!tty_) return;
    const Nanos now = clock_.Now();
    if (now - last_input_look_ >= kInputLookInterval) {
        pollfd none = kNoDevice;
        Look(host, now, none);
    }
    DeliverDecoded(host);
    if (clock_.Now() - last_frame_ >= kFrameInterval) Flush(host);
}

void TerminalFrontend::WaitUntil(Host& host, Nanos deadline) {
    Wait(host, deadline, kNoDevice);
}

short TerminalFrontend::WaitOnDevice(Host& host, int fd, short events, Nanos deadline) {
    return Wait(host, deadline, {fd, events, 0});
}

short TerminalFrontend::Wait(Host& host, Nanos deadline, pollfd device) {
    if (!tty_) return 0;
    const uint64_t serial_before = host.input_serial;
    bool shown = false;
    for (;;) {
        DeliverDecoded(host);
        if (!shown && ShowsAtOnce(deadline, device)) {
            Flush(host);
            shown = true;
        }
        if (host.input_serial != serial_before) return 0;
        // A wait that did not show the screen yet wakes up when the next frame is due.
        const Nanos frame_due = shown ? kNever : last_frame_ + kFrameInterval;
        const Nanos wake = std::min({deadline, decoder_.Deadline(), frame_due});
        const short ready = Look(host, wake, device);
        if (HungUp(device.revents)) device.fd = -1;  // never ready again: wait for the rest
        if (device.fd >= 0 && ready != 0) return ready;
        if (HandleSignals()) shown = false;
        if (clock_.Now() >= deadline) {
            DeliverDecoded(host);
            return 0;
        }
    }
}

// Whatever the program drew is on the screen before it sleeps for longer than a frame: a wait
// for the user, a delay, a time-out. The cable's waits on a device mostly end within a
// character's time and come thousands of times a second; they, and waits shorter than a frame,
// show the screen at the frame rate.
bool TerminalFrontend::ShowsAtOnce(Nanos deadline, const pollfd& device) const {
    const Nanos now = clock_.Now();
    if (now - last_frame_ >= kFrameInterval) return true;
    return device.fd < 0 && deadline - now >= kFrameInterval;
}

short TerminalFrontend::Look(Host& host, Nanos wake, pollfd& device) {
    pollfd fds[3] = {{tty_->fd(), POLLIN, 0}, {tty_->signal_fd(), POLLIN, 0}, device};
    const timespec timeout = TimeoutOf(wake - clock_.Now());
    ppoll(fds, device.fd >= 0 ? 3 : 2, wake == kNever ? nullptr : &timeout, nullptr);
    last_input_look_ = clock_.Now();  // the look ends when the sleep does
    if (HungUp(fds[0].revents)) Terminate(SIGHUP);
    if (fds[0].revents & POLLIN) {
        const std::string bytes = tty_->ReadAvailable();
        if (!bytes.empty()) Deliver(host, decoder_.Feed(bytes, clock_.Now()));
    }
    signals_waiting_ = signals_waiting_ || (fds[1].revents & POLLIN) != 0;
    device.revents = fds[2].revents;
    return static_cast<short>(fds[2].revents & device.events);
}

// Input decoded before the terminal was asked for its traits, and key sequences whose time to
// be completed has run out.
void TerminalFrontend::DeliverDecoded(Host& host) {
    if (!early_events_.empty()) {
        Deliver(host, early_events_);
        early_events_.clear();
    }
    const Nanos now = clock_.Now();
    if (now >= decoder_.Deadline()) Deliver(host, decoder_.Expire(now));
    HandleSignals();
}

void TerminalFrontend::Deliver(Host& host, const std::vector<InputEvent>& events) {
    router_.Deliver(host, events, writer_.PageArea(), !writer_.NoticeShown());
}

bool TerminalFrontend::HandleSignals() {
    if (!signals_waiting_) return false;
    signals_waiting_ = false;
    bool redraw = false;
    for (int signal_number : tty_->TakeSignals()) {
        if (signal_number != SIGWINCH && signal_number != SIGCONT) Terminate(signal_number);
        if (signal_number == SIGCONT) tty_->Enter();
        size_ = tty_->Size();
        writer_.Invalidate();
        last_frame_ = -kFrameInterval;
        redraw = true;
    }
    return redraw;
}

void TerminalFrontend::Terminate(int signal_number) {
    // Whichever signal ends the program, nothing unsaved is lost: a closed terminal, a kill, or
    // INT and QUIT, which only come from outside (the keys that send them arrive as keys).
    const std::string farewell = termination_hook_ ? termination_hook_() : std::string();
    tty_.reset();  // restores the terminal and the default handlers
    std::fputs(farewell.c_str(), stdout);
    std::fflush(stdout);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    std::_Exit(128 + signal_number);
}

void TerminalFrontend::Flush(Host& host) {
    last_frame_ = clock_.Now();
    const std::string frame = writer_.Frame(host, size_);
    if (!frame.empty()) tty_->Write(frame);
}

}  // namespace kelmo
