// `kelmo COMMAND ...`: every link operation of the full-screen program as one command that a
// script can run and check. The work is done by the same code as on the main screen; only the
// screen output is replaced by lines on standard output and standard error.
#pragma once

#include <functional>
#include <span>
#include <string_view>

namespace kelmo {
struct Host;
}

namespace kelmo::cli {

// How a command ended, as its exit code.
enum ExitCode : int {
    kExitOk = 0,
    kExitLinkError = 1,   // the link error's message is on standard error
    kExitUsage = 2,
    kExitFileError = 3,   // a file could not be read or written; the system's reason is given
    kExitConflict = 4,    // something exists that the command may not replace
    kExitNotFound = 5,    // a variable asked for is not on the calculator
    kExitInterrupted = 130,
};

struct Streams {
    std::function<void(std::string_view)> out;  // standard output: the data, a line at a time
    std::function<void(std::string_view)> err;  // standard error: messages, a line at a time
    std::function<void(std::string_view)> progress;  // standard error as it stands, no line end
    bool out_is_terminal = false;
    bool err_is_terminal = false;
};

// Whether the word names one of the commands (then the full-screen program does not start).
bool IsShellCommand(std::string_view word) noexcept;

// Runs the command of `words` (the words after the program's name, the command first) on the
// host; its exit code.
int RunShellCommand(Host& host, std::span<const std::string_view> words, const Streams& streams);

}  // namespace kelmo::cli
