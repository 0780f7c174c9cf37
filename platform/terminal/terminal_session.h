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

    Host& host() noexcept { return *host_; }
    TerminalFrontend& frontend() noexcept { return *frontend_; }

private:
    TerminalSession() = default;

    SystemClock clock_;
    std::unique_ptr<TerminalFrontend> frontend_;
    StdoutConsole console_;
    std::optional<Host> host_;
};

}  // namespace kelmo
