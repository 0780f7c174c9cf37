// A shell command run in-process on the virtual clock, in a folder of its own, with what it
// prints on standard output and standard error kept apart.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "cli/shell_commands.h"
#include "platform/batch/batch_session.h"
#include "platform/host.h"
#include "tests/rig/rig.h"

namespace kelmo::test {

class CommandRig {
public:
    CommandRig();

    // Runs `kelmo WORDS...`; its exit code.
    int Run(std::vector<std::string_view> words);
    std::string File(std::string_view name) const { return dir / name; }

    TempDir dir;
    VirtualClock clock;
    volatile sig_atomic_t interrupt = 0;
    BatchFrontend frontend;
    CapturedConsole console;
    Host host;
    std::string out, err, progress;
    bool out_is_terminal = false, err_is_terminal = false;
};

}  // namespace kelmo::test
