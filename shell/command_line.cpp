/*
 * Turns the arguments into one action: the loop sets flags or stops at an unknown word, and the
 * tests after it rank help above version and both above a plain run.
 */
#include "shell/command_line.h"

#include <string_view>

namespace kelmo {

CommandLine ParseCommandLine(std::span<const char* const> arguments) {
    bool help = false, version = false;
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        if (text == "--help" || text == "-h") {
            help = true;
        } else if (text == "--version") {
            version = true;
        } else {
            return {CommandLineAction::kUsageError, std::string(text)};
        }
    }
    if (help) return {CommandLineAction::kHelp, {}};
    if (version) return {CommandLineAction::kVersion, {}};
    return {};
}

}  // namespace kelmo
