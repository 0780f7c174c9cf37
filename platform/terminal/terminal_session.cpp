#include "platform/terminal/terminal_session.h"

#include <sys/prctl.h>
#include <unistd.h>

#include "platform/terminal/tty.h"

namespace kelmo {

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string& error) {
    // The kernel may let a sleep run on by its timer slack (50 us by default): over a serial
    // line's thousand characters a second that alone would cost some percent of its speed.
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::unique_ptr<TerminalSession> session(new TerminalSession);
    session->frontend_ = TerminalFrontend::Open(session->clock_, error);
    if (!session->frontend_) return nullptr;
    session->standard_error_ = RedirectStandardErrorToLog();
    session->host_.emplace(session->clock_, *session->frontend_, session->console_, Disk());
    return session;
}

TerminalSession::~TerminalSession() {
    if (standard_error_ >= 0) close(standard_error_);
}

void TerminalSession::RestoreStandardError() {
    if (standard_error_ < 0) return;
    dup2(standard_error_, STDERR_FILENO);
    close(standard_error_);
    standard_error_ = -1;
}

}  // namespace kelmo
