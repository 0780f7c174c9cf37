// kelmo: links a PC with a TI-92 calculator through a link cable.
#include <cstdio>
#include <cstring>

#include "devices/mouse.h"
#include "devices/timer.h"
#include "platform/terminal/terminal_frontend.h"
#include "shell/frontend_demo.h"
#include "shell/program.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelmo [--help | --version]\n"
    "\n"
    "A full-screen link program for the TI-92 graphing calculator: the PC-side archive of\n"
    "calculator variables beside the calculator's directory, transfers both ways, the\n"
    "calculator's file formats, backups, screen captures and a TEXT editor.\n"
    "\n"
    "Settings come from kelmo!.ini in the current directory.\n";

// The locals are destroyed in reverse order, so the program goes before the host, and the host
// before the console, the frontend and the clock it was built from. Keep that order when adding
// one.
int Run() {
    kelmo::SystemClock clock;
    std::string error;
    auto frontend = kelmo::TerminalFrontend::Open(clock, error);
    if (!frontend) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Comes after the open has succeeded, so that a failure to open is still reported on the
    // original standard error.
    kelmo::RedirectStandardErrorToLog();
    kelmo::StdoutConsole console;
    kelmo::Host host(clock, *frontend, console, kelmo::Disk());
    kelmo::Program program(host);
    frontend->SetTerminationHook([] { std::fputs("kelmo: ended by a signal\n", stderr); });
    kelmo::InstallTimer(program);
    kelmo::ResetMouse(program);
    kelmo::RunFrontendDemo(program);
    kelmo::RestoreTimer(program);
    // The full-screen page has to be gone before the closing lines are written, or they would not
    // stay readable on the terminal.
    frontend->Restore();
    console.WriteLine(kelmo::kTitleLine);
    console.WriteLine(kelmo::kCreditLine);
    return 0;
}

}  // namespace

// Returns 0 after help, version or a normal run, 1 when the frontend does not open and 2 for an
// unknown argument.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", kelmo::kTitleLine);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "kelmo: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    return Run();
}
