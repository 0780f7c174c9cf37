#include "platform/terminal/terminal_session.h"

#include "platform/terminal/tty.h"

namespace kelmo {

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string& error) {
    std::unique_ptr<TerminalSession> session(new TerminalSession);
    session->frontend_ = TerminalFrontend::Open(session->clock_, error);
    if (!session->frontend_) return nullptr;
    RedirectStandardErrorToLog();
    session->host_.emplace(session->clock_, *session->frontend_, session->console_, Disk());
    return session;
}

}  // namespace kelmo
