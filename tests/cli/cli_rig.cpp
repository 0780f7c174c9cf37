/*
 * Runs a shell command in-process on virtual time: the frontend's callback moves the clock to the
 * deadline it is given. Run empties the captured texts first, so they hold the last command's
 * output alone.
 */
#include "tests/cli/cli_rig.h"

namespace kelmo::test {

CommandRig::CommandRig()
    : frontend([this](Nanos deadline) { clock.AdvanceTo(deadline); }, interrupt),
      host(clock, frontend, console, Disk(dir.path().string())) {}

int CommandRig::Run(std::vector<std::string_view> words) {
    out.clear();
    err.clear();
    progress.clear();
    // The line sinks add the newline themselves; progress text is kept as it comes.
    const cli::Streams streams{
        .out = [this](std::string_view line) { (out += line) += '\n'; },
        .err = [this](std::string_view line) { (err += line) += '\n'; },
        .progress = [this](std::string_view text) { progress += text; },
        .out_is_terminal = out_is_terminal,
        .err_is_terminal = err_is_terminal,
    };
    return cli::RunShellCommand(host, words, streams);
}

}  // namespace kelmo::test
