// kelmo: links a PC with a TI-92 calculator through a link cable.
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "cli/shell_commands.h"
#include "platform/batch/batch_session.h"

#include "platform/clock.h"
#include "platform/terminal/terminal_session.h"
#include "shell/command_line.h"
#include "shell/exit_lines.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "shell/recovery.h"
#include "shell/startup.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelmo [-h | --help | --version]\n"
    "\n"
    "A full-screen link program for the TI-92 graphing calculator: the PC-side archive of\n"
    "calculator variables beside the calculator's directory, transfers both ways, the\n"
    "calculator's file formats, backups, screen captures and a TEXT editor.\n"
    "\n"
    "Settings come from kelmo!.ini in the current directory. A start that cannot go on (no\n"
    "terminal, no device behind the DEFAULT_PORT) says why on standard error and exits 1.\n"
    "'kelmo help' lists the commands that do one link operation from a shell.\n";

// Both callers in main pass at least two words, so the range from argv + 1 is valid and its first
// element is the command name. The stream callbacks hold references to session and err, which is
// why both are declared before streams and stay alive for the whole command.
int RunShellCommand(int argc, char** argv) {
    kelmo::BatchSession session;
    kelmo::StderrConsole err;
    const kelmo::cli::Streams streams{
        .out = [&](std::string_view line) { session.host().console.WriteLine(line); },
        .err = [&](std::string_view line) { err.WriteLine(line); },
        .progress = [&](std::string_view text) { err.Write(text); },
        .out_is_terminal = kelmo::StdoutIsTerminal(),
        .err_is_terminal = kelmo::StderrIsTerminal(),
    };
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    return kelmo::cli::RunShellCommand(session.host(), words, streams);
}

// The full-screen path, in a fixed order: open the terminal, build the program on its host, start
// up, loop, shut down, and only then hand the terminal back and print the exit lines. A failure
// before the loop returns 1.
int Run() {
    std::string error;
    const auto session = kelmo::TerminalSession::Open(error);
    if (!session) {
        // The reason names kelmo itself, and the terminal or TERM it lacks.
        std::fprintf(stderr, "%s A script has the commands instead: 'kelmo help' lists them.\n",
                     error.c_str());
        return 1;
    }
    kelmo::Program program(session->host());
    program.devices.random.seed(std::random_device{}());
    kelmo::TerminalFrontend& terminal = session->frontend();
    // Installed before StartUp, so a termination while starting is covered as well. The callback
    // refers to the local program, not to a copy.
    terminal.SetTerminationHook([&program] {
        std::fputs("kelmo: ended by a signal\n", stderr);
        return kelmo::SaveArchiveForRecovery(program, kelmo::LocalTimeStampNow());
    });
    if (const auto fatal = kelmo::StartUp(program)) {
        // The terminal and standard error are put back before the message is written, so that the
        // reason appears on the user's ordinary screen.
        terminal.Restore();
        session->RestoreStandardError();
        std::fprintf(stderr, "kelmo: %s\n", fatal->c_str());
        return 1;
    }
    kelmo::MainLoop(program);
    kelmo::ShutDown(program);
    terminal.Restore();
    kelmo::PrintExitLines(program);
    return 0;
}

bool AsksForHelp(std::string_view word) {
    return word == "--help" || word == "-h";
}

}  // namespace

int main(int argc, char** argv) {
    // Shell commands are picked out before the option parser runs, so they never open a
    // full-screen session.
    if (argc > 1 && kelmo::cli::IsShellCommand(argv[1])) return RunShellCommand(argc, argv);
    // `kelmo --help COMMAND`, as `kelmo help COMMAND`.
    if (argc == 3 && AsksForHelp(argv[1]) && kelmo::cli::IsShellCommand(argv[2])) {
        // A writable array, because a string literal does not convert to char*. The call sees
        // argv[0], "help" and COMMAND; RunShellCommand drops the first.
        char help[] = "help";
        char* words[] = {argv[0], help, argv[2]};
        return RunShellCommand(3, words);
    }
    const kelmo::CommandLine line =
        kelmo::ParseCommandLine(std::span<const char* const>(argv + 1, argc - 1));
    switch (line.action) {
        case kelmo::CommandLineAction::kHelp:
            std::fputs(kUsage, stdout);
            return 0;
        case kelmo::CommandLineAction::kVersion:
            std::printf("%s\n", kelmo::kTitleLine);
            return 0;
        case kelmo::CommandLineAction::kUsageError:
            std::fprintf(stderr, "kelmo: unknown argument '%s'\n%s", line.bad_argument.c_str(),
                         kUsage);
            // Status 2 sets a mistyped argument apart from the 1 that Run returns when it cannot
            // start.
            return 2;
        case kelmo::CommandLineAction::kRun:
            break;
    }
    return Run();
}
