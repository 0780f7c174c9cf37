/*
 * Checks how a command's words become an Invocation, and how port names and calculator names turn
 * into values. A shape gives the options a command takes and its fewest and most operands; parsing
 * yields an invocation or an error text. Many cases settle which reading wins when two are
 * possible: a value joined to its option, help beside a mistake, a dash after "--", or a backslash
 * that may separate or begin an escape.
 */
#include "cli/invocation.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmo::cli {
namespace {

constexpr InvocationShape kGetShape{kLinkOptions | kQuiet | kOverwrite | kOutputDir | kGroup | kAll,
                                 1, 1000};
constexpr InvocationShape kDirShape{kLinkOptions | kQuiet, 0, 0};

// The command name is fixed, so messages say 'get' whichever shape is used.
ParsedInvocation Parse(const InvocationShape& shape, std::vector<std::string_view> words) {
    return ParseInvocation("get", shape, words);
}

TEST(InvocationTest, OptionsAndOperandsInAnyOrder) {
    const ParsedInvocation parsed = Parse(kGetShape, {"main\\x1", "--port", "com2", "-q", "-o", "out",
                                                "prgm/y", "--overwrite", "--", "-odd"});
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    const Invocation& line = *parsed.invocation;
    EXPECT_EQ(line.port, 2);
    EXPECT_TRUE(line.quiet);
    EXPECT_TRUE(line.overwrite);
    EXPECT_EQ(line.output_dir, "out");
    // "--" ends the options, which makes -odd an operand; the operands keep the order in which
    // they were given.
    EXPECT_EQ(line.operands, (std::vector<std::string>{"main\\x1", "prgm/y", "-odd"}));
}

TEST(InvocationTest, ValuesWithinTheirWords) {
    const ParsedInvocation parsed =
        Parse(kGetShape, {"--port=LPT2", "-oout", "--group=all.92g", "--output=x", "--device=", "n"});
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    EXPECT_EQ(parsed.invocation->port, 6);
    // Both -oout and --output=x set the folder, and the later one holds.
    EXPECT_EQ(parsed.invocation->output_dir, "x");
    EXPECT_EQ(parsed.invocation->group_file, "all.92g");
    // An empty value after "=" still counts as given: the device is set to an empty string, not
    // left unset.
    EXPECT_EQ(parsed.invocation->device, std::optional<std::string>(""));
    EXPECT_EQ(Parse(kGetShape, {"-o", "out", "n"}).invocation->output_dir, "out");
    EXPECT_EQ(Parse(kGetShape, {"-oout", "n"}).invocation->output_dir, "out");
}

TEST(InvocationTest, VirtualAndDeviceNameWhatBacksThePort) {
    // --virtual is short for --device virtual.
    EXPECT_EQ(Parse(kDirShape, {"--virtual"}).invocation->device, std::optional<std::string>("virtual"));
    EXPECT_EQ(Parse(kDirShape, {"--device", "/dev/pts/3", "--port", "LPT2"}).invocation->port, 6);
}

// A message names the option without its joined value, so --bogus=1 is reported as '--bogus'. In
// -qq the second q is taken as a value joined to -q, not as a repeated flag. The last case needs
// its own shape because kGetShape does not accept --skip.
TEST(InvocationTest, UsageErrorsSayWhatIsWrong) {
    const struct {
        InvocationShape shape;
        std::vector<std::string_view> words;
        std::string_view error;
    } cases[] = {
        {kDirShape, {"--bogus"}, "'get' has no option '--bogus'"},
        {kDirShape, {"--overwrite"}, "'get' has no option '--overwrite'"},
        {kDirShape, {"x"}, "'get' takes fewer arguments"},
        {kGetShape, {}, "'get' needs more arguments"},
        {kGetShape, {"--port"}, "--port needs a value"},
        {kGetShape, {"--port", "COM5", "x"}, "--port takes COM1..COM4, LPT1..LPT4 or USB, not 'COM5'"},
        {kGetShape, {"--all", "x"}, "--all takes no names"},
        {kGetShape, {"--all=yes"}, "--all takes no value"},
        {kGetShape, {"-qq", "x"}, "-q takes no value"},
        {kGetShape, {"--port=COM9", "x"}, "--port takes COM1..COM4, LPT1..LPT4 or USB, not 'COM9'"},
        {kGetShape, {"--bogus=1", "x"}, "'get' has no option '--bogus'"},
        {kGetShape, {"-z", "x"}, "'get' has no option '-z'"},
        {InvocationShape{kOverwrite | kSkip, 1, 9}, {"--skip", "--overwrite", "f"},
         "--overwrite and --skip exclude each other"},
    };
    for (const auto& c : cases) {
        const ParsedInvocation parsed = Parse(c.shape, c.words);
        EXPECT_FALSE(parsed.invocation) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

// Each list would fail without the help option: no operand, an unknown option, or a --port without
// its value.
TEST(InvocationTest, HelpWinsOverWhateverStandsBesideIt) {
    for (const std::vector<std::string_view>& words :
         {std::vector<std::string_view>{"--help"}, {"-h"}, {"--bogus", "-h"}, {"x", "--help", "--port"}}) {
        const ParsedInvocation parsed = Parse(kGetShape, words);
        ASSERT_TRUE(parsed.invocation) << words.front();
        EXPECT_TRUE(parsed.invocation->help);
    }
    // After "--" even -h is a plain operand and asks for no help.
    EXPECT_EQ(Parse(kGetShape, {"--", "-h"}).invocation->operands, std::vector<std::string>{"-h"});
}

// kGetShape wants at least one operand, and --all meets that demand without one.
TEST(InvocationTest, AllStandsForTheNames) {
    ASSERT_TRUE(Parse(kGetShape, {"--all"}).invocation);
}

// Numbers run on from COM1..COM4 as 1 to 4 and LPT1..LPT4 as 5 to 8 to USB as 9; 0 means no such
// port. USB must match whole, so USB1 and US give 0.
TEST(InvocationTest, PortNames) {
    const std::pair<std::string_view, uint8_t> cases[] = {
        {"COM1", 1}, {"com4", 4}, {"LPT1", 5}, {"Lpt4", 8}, {"LPT5", 0}, {"COM0", 0},
        {"COM", 0},  {"TTY1", 0}, {"", 0},    {"USB", 9}, {"usb", 9}, {"USB1", 0}, {"US", 0},
    };
    for (const auto& [name, port] : cases) EXPECT_EQ(PortByName(name), port) << name;
}

// Typed letters become calculator codes in lower case, so Ü ends as FCh, the code of ü, while an
// escaped code is kept as it is: \x41 stays a capital A. A single backslash after a folder
// separates, so main\x12 names x12; in main\\x01X the first separates and the second begins the
// escape, giving 01h and x. In main\a\xZZ the second backslash begins no valid escape, and the
// name is refused.
TEST(InvocationTest, CalculatorNames) {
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
        {"main\\caf\xC3\xA9", CalcName{"main", "caf\xE9"}},
        {"\xC3\x9C" "ber/\xCE\xB1", CalcName{"\xFC" "ber", "\x80"}},  // Über/α
        {"main\\\\x01X", CalcName{"main", "\x01x"}},
        {"\\x01f\\\\x07", CalcName{"\x01" "f", "\x07"}},
        {"main\\x12", CalcName{"main", "x12"}},
        {"\\x41", CalcName{"main", "A"}},
        {"main\\\xE2\x82\xAC", std::nullopt},  // €
        {"main\\a\\xZZ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SplitCalcName(text), expected) << text;
}

}  // namespace
}  // namespace kelmo::cli
