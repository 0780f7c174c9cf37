/*
 * Checks how mouse cells become driver units and how environment variables choose a picture
 * protocol, both from tables of cases, then runs the built program in a pseudo-terminal and counts
 * how often mouse motion wakes it.
 */
#include "platform/terminal/terminal_frontend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "tests/platform/terminal/pty_program.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

TEST(TerminalFrontend, TerminalCellsBecomeTheDriverUnitsUnderTheirMiddle) {
    const struct {
        TerminalMouse mouse;
        CellArea area;
        MouseReport expected;
    } cases[] = {
        {{0, 0, 1}, {80, 25}, {4, 4, 1}},
        {{79, 24, 2}, {80, 25}, {636, 196, 2}},
        {{10, 5, 0}, {80, 25}, {84, 44, 0}},
        {{120, 40, 0}, {80, 25}, {639, 199, 0}},   // beside the page: its edge
        {{100, 30, 1}, {160, 50}, {402, 122, 1}},  // braille 1:1, 4 units a cell
        {{40, 12, 0}, {80, 24}, {324, 104, 0}},    // pixels over 24 rows
        {{21, 21, 0}, {80, 24}, {172, 179, 0}},    // the cell shows more of text row 22 than 21
    };
    for (const auto& c : cases) {
        // The page is 640 x 200 units and the cell's middle is scaled to it: row 21 of 24 gives
        // 21.5 x 200 / 24 = 179, which lies in text row 22. A cell past the area is held at 639,
        // 199.
        EXPECT_EQ(DriverReport(c.mouse, c.area), c.expected)
            << c.mouse.column << "," << c.mouse.row << " over " << c.area.columns << "x"
            << c.area.rows;
    }
}

TEST(TerminalFrontend, KittyPicturesOnlyWhereNoMultiplexerSitsBetween) {
    using Variables = std::map<std::string, std::string>;
    const struct {
        const char* name;
        Variables variables;
        PixelProtocol expected;
    } cases[] = {
        {"kitty", {{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}}, PixelProtocol::Kitty},
        {"wezterm", {{"TERM_PROGRAM", "WezTerm"}}, PixelProtocol::Kitty},
        {"tmux in kitty",
         {{"TERM", "tmux-256color"}, {"KITTY_WINDOW_ID", "1"}},
         PixelProtocol::Braille},
        {"tmux with the outer TERM",
         {{"TERM", "xterm-kitty"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
         PixelProtocol::Braille},
        {"screen in kitty",
         {{"TERM", "screen.xterm-256color"}, {"KITTY_WINDOW_ID", "1"}},
         PixelProtocol::Braille},
        {"screen session",
         {{"STY", "1234.pts-0.host"}, {"KITTY_WINDOW_ID", "1"}},
         PixelProtocol::Braille},
        {"plain xterm", {{"TERM", "xterm-256color"}}, PixelProtocol::Braille},
    };
    for (const auto& c : cases) {
        // Takes the place of the real environment, so the result does not depend on the terminal
        // the test runs in; an unset variable reads as empty.
        const auto lookup = [&](const char* name) -> std::string_view {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::string_view() : found->second;
        };
        EXPECT_EQ(TraitsFromEnvironment(lookup).pixels, c.expected) << c.name;
    }
}

// The program on its main screen in a pseudo-terminal: each mouse report wakes it once, to read
// the report and show the pointer's move; no timer wakes it after the frame.
TEST(TerminalFrontend, PointerMotionWakesTheProgramOnceAReport) {
    constexpr int kReports = 40;
    test::TempDir dir;
    std::ofstream(dir / "kelmo!.ini") << "LPT1_DEVICE=virtual\nJOKE_RANGE=0\n";
    test::PtySetup setup;
    setup.binary = KELMO_BINARY;
    setup.folder = dir.path().string();
    test::PtyProgram program(setup);
    ASSERT_TRUE(program.ReadUntil(
        [](const std::string& out) { return out.find("<TI92>") != std::string::npos; }));
    // Lets the start-up work end before the first count, so that it is not charged to the reports.
    program.ReadFor(std::chrono::milliseconds(300));
    const test::ProcessCounts before = program.Counts();
    for (int report = 0; report < kReports; ++report) {
        // Code 35 is motion with no button held, and each report enters a new column, 10 to 49, so
        // the pointer moves every time.
        program.Send("\x1b[<35;" + std::to_string(10 + report) + ";13M");
        // The pause keeps the reports apart; sent in one burst, several could be read on a single
        // wake-up.
        program.ReadFor(std::chrono::milliseconds(30));
    }
    program.ReadFor(std::chrono::milliseconds(100));
    const long wake_ups = program.Counts().voluntary_switches - before.voluntary_switches;
    // Each wait counts as a voluntary switch; 40 x 11 / 10 allows 44, four beyond one a report.
    EXPECT_LE(wake_ups, kReports * 11 / 10) << "over " << kReports << " reports";
    EXPECT_GT(wake_ups, 0);
}

}  // namespace
}  // namespace kelmo
