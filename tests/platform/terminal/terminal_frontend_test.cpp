#include "platform/terminal/terminal_frontend.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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
        const auto lookup = [&](const char* name) -> std::string_view {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::string_view() : found->second;
        };
        EXPECT_EQ(TraitsFromEnvironment(lookup).pixels, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kelmo
