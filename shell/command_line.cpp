#include "shell/command_line.h"

#include <string_view>

namespace kelmo {

CommandLine ParseCommandLine(std::span<const char* const> arguments) {
    CommandLine line;
    bool help = false, version = false;
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        if (text == "--help") {
            help = true;
        } else if (text == "--version") {
            version = true;
        } else {
            return {CommandLineAction::kUsageError, std::string(text)};
        }
    }
    if (help) line.action = CommandLineAction::kHelp;
    else if (version) line.action = CommandLineAction::kVersion;
    return line;
}

}  // namespace kelmo
