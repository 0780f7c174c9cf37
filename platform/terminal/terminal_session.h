// The users' PC: the real clock, the controlling terminal, standard output and the disk, put
// together as a Host for one program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"
#include "platform/terminal/terminal_frontend.h"

namespace kelmo {

class TerminalSession {
public:
    // Takes over the terminal and sends standard error to the log; nullptr, with the reason
    // in `error`, when there is no terminal to run in.
    static std::unique_ptr<TerminalSession> Open(std::string& error);

    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    Host& host() noexcept { return *host_; }
    TerminalFrontend& frontend() noexcept { return *frontend_; }
    // Standard error is again what it was before Open (for a message after the terminal is
    // given back).
    void RestoreStandardError();

  private:
    TerminalSession() = default;

    int standard_error_ = -1;  // what standard error was before the log took it
    SystemClock clock_;
    std::unique_ptr<TerminalFrontend> frontend_;
    StdoutConsole console_;
    std::optional<Host> host_;
};

}  // namespace kelmo
