// The main loop's command table with every button's command logging its code on the console,
// so that a test sees what ran.
#pragma once

#include <string>
#include <utility>

#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/program.h"

namespace kelmo::test {

template <uint8_t Code>
void LogCode(Program& p) {
    p.host.console.WriteLine(std::to_string(Code));
}

// The real table's rules with every button's command (1 to 15, Exit is the loop's own) logging
// its code.
template <size_t... Index>
CommandTable LoggingCommands(std::index_sequence<Index...>) {
    CommandTable table = kMainCommands;
    ((table[Index + 1].run = LogCode<static_cast<uint8_t>(Index + 1)>), ...);
    return table;
}
inline const CommandTable kLogging =
    LoggingCommands(std::make_index_sequence<main_command::kExit - 1>{});

}  // namespace kelmo::test
