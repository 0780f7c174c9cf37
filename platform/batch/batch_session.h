// The PC of a command run from a shell: the real clock and disk, no screen and no keyboard.
// Whatever the program draws stays in the host's text page unseen. Ctrl+C (SIGINT) and SIGTERM
// arrive as ESC at the head of the keyboard buffer, so that a transfer under way ends the way
// a user's ESC ends it: cleanly, with the calculator left usable.
#pragma once

#include <signal.h>

#include <functional>

#include "platform/host.h"

namespace kelmo {

class BatchFrontend final : public Frontend {
public:
    // `sleep_until` passes the time up to a deadline (a real sleep, or a virtual clock's jump);
    // `interrupt`, when set, turns into one ESC.
    BatchFrontend(std::function<void(Nanos)> sleep_until, const volatile sig_atomic_t& interrupt)
        : sleep_until_(std::move(sleep_until)), interrupt_(interrupt) {}

    void Pump(Host& host) override;
    // A wait without deadline is a wait for the user, who is not there: it is answered by ESC.
    void WaitUntil(Host& host, Nanos deadline) override;

    bool Interrupted() const noexcept { return interrupt_ != 0; }

private:
    std::function<void(Nanos)> sleep_until_;
    const volatile sig_atomic_t& interrupt_;
    bool interrupt_delivered_ = false;
};

// Standard error as a command's progress and message channel.
class StderrConsole final : public Console {
public:
    void WriteLine(std::string_view line) override;
    // Text without a line end, for a progress line redrawn in place.
    void Write(std::string_view text);
};

// Whether standard output and standard error are terminals.
bool StdoutIsTerminal() noexcept;
bool StderrIsTerminal() noexcept;

// The real machine: the system clock, SIGINT and SIGTERM caught for the session's length.
class BatchSession {
public:
    BatchSession();
    ~BatchSession();
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;

    Host& host() noexcept { return host_; }
    BatchFrontend& frontend() noexcept { return frontend_; }

private:
    SystemClock clock_;
    BatchFrontend frontend_;
    StdoutConsole console_;
    Host host_;
};

}  // namespace kelmo
