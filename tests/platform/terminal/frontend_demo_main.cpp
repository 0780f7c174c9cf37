// kelmo-frontend-demo: the terminal front end on its own, for the end-to-end tests of what the
// program shows only in rare moments (the graphics mode, every glyph and colour).
#include <cstdio>

#include "devices/mouse.h"
#include "devices/timer.h"
#include "platform/terminal/terminal_frontend.h"
#include "shell/program.h"
#include "tests/platform/terminal/frontend_demo.h"

int main() {
    kelmo::SystemClock clock;
    std::string error;
    auto frontend = kelmo::TerminalFrontend::Open(clock, error);
    if (!frontend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    kelmo::RedirectStandardErrorToLog();
    kelmo::StdoutConsole console;
    kelmo::Host host(clock, *frontend, console, kelmo::Disk());
    kelmo::Program program(host);
    frontend->SetTerminationHook([] { std::fputs("kelmo: ended by a signal\n", stderr); });
    kelmo::InstallTimer(program);
    kelmo::ResetMouse(program);
    kelmo::RunFrontendDemo(program);
    kelmo::RestoreTimer(program);
    frontend->Restore();
    console.WriteLine(kelmo::kTitleLine);
    console.WriteLine(kelmo::kCreditLine);
    return 0;
}
