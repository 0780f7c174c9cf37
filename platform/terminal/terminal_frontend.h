// The users' front end: the PC's screen shown in the terminal the program runs in, and the
// terminal's keys and mouse fed into the keyboard buffer and the mouse driver.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/input_router.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/tty.h"

namespace kelmo {

// While the program works, the screen is looked at, and shown if it changed, at most this
// often; before a wait longer than this it is shown at once.
inline constexpr Nanos kFrameInterval = 1'000'000'000 / 60;

// An environment variable's value; empty when it is not set.
using EnvironmentLookup = std::function<std::string_view(const char* name)>;

// What the terminal says of itself in its environment; the pixel protocol is settled later
// from its answer to the device attributes query.
TerminalTraits TraitsFromEnvironment(const EnvironmentLookup& env);

class TerminalFrontend final : public Frontend {
  public:
    // Takes over the controlling terminal; nullptr, with the reason in `error`, when there is
    // none the program can run in. Nothing is drawn before this succeeds.
    static std::unique_ptr<TerminalFrontend> Open(Clock& clock, std::string& error);

    void Pump(Host& host) override;
    // Show the screen first, then wake for the terminal's input and signals, the deadline and,
    // on WaitOnDevice, the device, all in one ppoll to the nanosecond. Nothing else wakes them:
    // the window's size comes with SIGWINCH.
    void WaitUntil(Host& host, Nanos deadline) override;
    short WaitOnDevice(Host& host, int fd, short events, Nanos deadline) override;

    // Called on any signal that ends the program (TERM, HUP, INT, QUIT), before the terminal is
    // restored and the program ends, so that what would be lost can be saved. It runs in the
    // main loop, not in a signal handler, and must not wait for input. What it returns is
    // written to standard output once the terminal is given back, so that the user reads it.
    void SetTerminationHook(std::function<std::string()> hook) {
        termination_hook_ = std::move(hook);
    }
    // Gives the terminal back as it was found, with the signals' usual actions; the program may
    // then print to standard output. From then on the front end shows and reads nothing.
    void Restore();

  private:
    TerminalFrontend(std::unique_ptr<Tty> tty, Clock& clock, TerminalTraits traits,
                     InputDecoder decoder, std::vector<InputEvent> early_events);
    short Wait(Host& host, Nanos deadline, pollfd device);
    bool ShowsAtOnce(Nanos deadline, const pollfd& device) const;
    // One ppoll until `wake` (0 for a look without sleep): reads the terminal if it has input,
    // notes waiting signals; the events the device (if its fd is not -1) is ready for.
    short Look(Host& host, Nanos wake, pollfd& device);
    void DeliverDecoded(Host& host);
    void Deliver(Host& host, const std::vector<InputEvent>& events);
    // Acts on the signals noted; true when the screen must be drawn anew.
    bool HandleSignals();
    [[noreturn]] void Terminate(int signal_number);
    void Flush(Host& host);

    std::unique_ptr<Tty> tty_;
    Clock& clock_;
    InputDecoder decoder_;
    InputRouter router_;
    ScreenWriter writer_;
    TerminalSize size_;                     // read at start and on SIGWINCH and SIGCONT
    std::vector<InputEvent> early_events_;  // typed while the terminal was being asked
    std::function<std::string()> termination_hook_;
    Nanos last_frame_ = -kFrameInterval;  // when the screen was last looked at
    Nanos last_input_look_ = 0;
    // The tty's signal pipe has something: HandleSignals reads it. Set at first, so that a
    // signal that came before the first look is not missed.
    bool signals_waiting_ = true;
};

}  // namespace kelmo
