// kelmo-frontend-demo: the terminal front end on its own, for the end-to-end tests of what the
// program shows only in rare moments (the graphics mode, every glyph and colour).
#include <cstdio>
#include <string>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "platform/terminal/terminal_session.h"
#include "shell/program.h"
#include "tests/platform/terminal/frontend_demo.h"

int main() {
    std::string error;
    const auto session = kelmo::TerminalSession::Open(error);
    if (!session) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    kelmo::Program program(session->host());
    session->frontend().SetTerminationHook([] {
        std::fputs("kelmo: ended by a signal\n", stderr);
        return std::string();
    });
    kelmo::InstallTimer(program);
    kelmo::ResetMouse(program);
    kelmo::RunFrontendDemo(program);
    kelmo::RestoreTimer(program);
    session->frontend().Restore();
    program.host.console.WriteLine(kelmo::kTitleLine);
    program.host.console.WriteLine(kelmo::kCreditLine);
    return 0;
}
