/*
 * Checks how a command's words become a CommandLine, and how port and calculator names are read. A
 * shape gives the options a command takes and its fewest and most operands; parsing yields either
 * a line or an error text. The tests of good input read the line's fields, while the error table
 * demands that there is no line and that the message matches exactly.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmo::cli {
namespace {

constexpr CommandShape kGetShape{kLinkOptions | kQuiet | kOverwrite | kOutputDir | kGroup | kAll,
                                 1, 1000};
constexpr CommandShape kDirShape{kLinkOptions | kQuiet, 0, 0};

// The command name is fixed, so messages say 'get' even when the shape is kDirShape.
ParsedLine Parse(const CommandShape& shape, std::vector<std::string_view> words) {
    return ParseCommandLine("get", shape, words);
}

TEST(CommandLineTest, OptionsAndOperandsInAnyOrder) {
    const ParsedLine parsed = Parse(kGetShape, {"main\\x1", "--port", "com2", "-q", "-o", "out",
                                                "prgm/y", "--overwrite", "--", "-odd"});
    ASSERT_TRUE(parsed.line) << parsed.error;
    const CommandLine& line = *parsed.line;
    EXPECT_EQ(line.port, 2);
    EXPECT_TRUE(line.quiet);
    EXPECT_TRUE(line.overwrite);
    EXPECT_EQ(line.output_dir, "out");
    // Operands keep their order though options stand between them, and -odd is one of them because
    // it follows "--".
    EXPECT_EQ(line.operands, (std::vector<std::string>{"main\\x1", "prgm/y", "-odd"}));
}

TEST(CommandLineTest, VirtualAndDeviceNameWhatBacksThePort) {
    EXPECT_EQ(Parse(kDirShape, {"--virtual"}).line->device, "virtual");
    // LPT ports are numbered after the four COM ports, so LPT2 is 4 + 2 = 6.
    EXPECT_EQ(Parse(kDirShape, {"--device", "/dev/pts/3", "--port", "LPT2"}).line->port, 6);
}

// An option that another shape accepts is as unknown as a made-up one: kDirShape refuses
// --overwrite. The last case brings its own shape because kGetShape has no kSkip and would refuse
// --skip first.
TEST(CommandLineTest, UsageErrorsSayWhatIsWrong) {
    const struct {
        CommandShape shape;
        std::vector<std::string_view> words;
        std::string_view error;
    } cases[] = {
        {kDirShape, {"--bogus"}, "'get' has no option '--bogus'"},
        {kDirShape, {"--overwrite"}, "'get' has no option '--overwrite'"},
        {kDirShape, {"x"}, "'get' takes fewer arguments"},
        {kGetShape, {}, "'get' needs more arguments"},
        {kGetShape, {"--port"}, "--port needs a value"},
        {kGetShape, {"--port", "COM5", "x"}, "--port takes COM1..COM4 or LPT1..LPT4, not 'COM5'"},
        {kGetShape, {"--all", "x"}, "--all takes no names"},
        {CommandShape{kOverwrite | kSkip, 1, 9}, {"--skip", "--overwrite", "f"},
         "--overwrite and --skip exclude each other"},
    };
    for (const auto& c : cases) {
        const ParsedLine parsed = Parse(c.shape, c.words);
        EXPECT_FALSE(parsed.line) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

// kGetShape asks for at least one operand; help lifts that demand.
TEST(CommandLineTest, HelpNeedsNoOperands) {
    const ParsedLine parsed = Parse(kGetShape, {"--help"});
    ASSERT_TRUE(parsed.line);
    EXPECT_TRUE(parsed.line->help);
}

TEST(CommandLineTest, AllStandsForTheNames) {
    ASSERT_TRUE(Parse(kGetShape, {"--all"}).line);
}

// 0 means no such port. The range is checked for each kind, so LPT5 gives 0 and not 9.
TEST(CommandLineTest, PortNames) {
    const std::pair<std::string_view, uint8_t> cases[] = {
        {"COM1", 1}, {"com4", 4}, {"LPT1", 5}, {"Lpt4", 8}, {"LPT5", 0}, {"COM0", 0},
        {"COM", 0},  {"TTY1", 0}, {"", 0},
    };
    for (const auto& [name, port] : cases) EXPECT_EQ(PortByName(name), port) << name;
}

// A name without a separator belongs to main, and capitals become small letters. Either half may
// be refused: when empty, or when too long, as the nine characters of toolong12 are.
TEST(CommandLineTest, CalculatorNames) {
    const std::pair<std::string_view, std::optional<CalcName>> cases[] = {
        {"main\\x1", CalcName{"main", "x1"}},
        {"PRGM/Hello", CalcName{"prgm", "hello"}},
        {"abc", CalcName{"main", "abc"}},
        {"toolong12\\x", std::nullopt},
        {"f\\toolong12", std::nullopt},
        {"\\x", std::nullopt},
        {"f\\", std::nullopt},
        {"a\\b\\c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SplitCalcName(text), expected) << text;
}

}  // namespace
}  // namespace kelmo::cli
