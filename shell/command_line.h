// The program's command line: `--help` (or `-h`) or `--version`, or nothing. Every argument is
// looked at before anything is done, so that an unknown one is a usage error whatever stands beside
// it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelmo {

enum class CommandLineAction : uint8_t { kRun, kHelp, kVersion, kUsageError };

struct CommandLine {
    CommandLineAction action = CommandLineAction::kRun;
    std::string bad_argument;  // the first argument not understood, for kUsageError
};

// `arguments` without the program's name. --help wins over --version.
CommandLine ParseCommandLine(std::span<const char* const> arguments);

}  // namespace kelmo
