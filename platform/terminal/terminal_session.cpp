#include "platform/terminal/terminal_session.h"

#include <sys/prctl.h>

#include "platform/terminal/tty.h"

namespace kelmo {

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string& error) {
    // The kernel may let a sleep run on by its timer slack (50 us by default): over a serial
    // line's thousand characters a second that alone would cost some percent of its speed.
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::unique_ptr<TerminalSession> session(new TerminalSession);
    session->frontend_ = TerminalFrontend::Open(session->clock_, error);
    if (!session->frontend_) return nullptr;
    RedirectStandardErrorToLog();
    session->host_.emplace(session->clock_, *session->frontend_, session->console_, Disk());
    return session;
}

}  // namespace kelmo
