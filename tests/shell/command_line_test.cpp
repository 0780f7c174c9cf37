/*
 * Runs argument lists through ParseCommandLine and compares the action chosen and the argument
 * reported as bad.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmo {
namespace {

TEST(CommandLineTest, UnknownArgumentIsAUsageErrorInAnyCombination) {
    struct Case {
        std::vector<const char*> arguments;
        CommandLineAction action;
        const char* bad;
    };
    // Help wins over version, even when it comes second. An unknown argument wins over both, and
    // the first one is reported, so "--help x --bogus" blames x.
    const Case cases[] = {
        {{}, CommandLineAction::kRun, ""},
        {{"--help"}, CommandLineAction::kHelp, ""},
        {{"-h"}, CommandLineAction::kHelp, ""},
        {{"--version"}, CommandLineAction::kVersion, ""},
        {{"--version", "--help"}, CommandLineAction::kHelp, ""},
        {{"--version", "--version"}, CommandLineAction::kVersion, ""},
        {{"--bogus"}, CommandLineAction::kUsageError, "--bogus"},
        {{"--version", "--bogus"}, CommandLineAction::kUsageError, "--bogus"},
        {{"--help", "x", "--bogus"}, CommandLineAction::kUsageError, "x"},
        {{""}, CommandLineAction::kUsageError, ""},
        {{"--help="}, CommandLineAction::kUsageError, "--help="},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.arguments) shown += std::string(" '") + a + "'";
        const CommandLine line = ParseCommandLine(c.arguments);
        // An empty argument is an error too, yet it is reported as "", the same as on success, so
        // the action has to be checked as well.
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.bad_argument, c.bad) << shown;
    }
}

}  // namespace
}  // namespace kelmo
