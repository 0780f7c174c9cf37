#include "platform/terminal/terminal_frontend.h"

#include <gtest/gtest.h>

namespace kelmo {
namespace {

TEST(TerminalFrontend, TerminalCellsBecomeDriverUnitsOfThePageShown) {
    const struct {
        TerminalMouse mouse;
        CellArea area;
        MouseReport expected;
    } cases[] = {
        {{0, 0, 1}, {80, 25}, {0, 0, 1}},
        {{79, 24, 2}, {80, 25}, {632, 192, 2}},
        {{10, 5, 0}, {80, 25}, {80, 40, 0}},
        {{120, 40, 0}, {80, 25}, {639, 199, 0}},   // beside the page: its edge
        {{100, 30, 1}, {160, 50}, {400, 120, 1}},  // braille 1:1, 4 units a cell
        {{40, 12, 0}, {80, 24}, {320, 100, 0}},    // pixels over 24 rows
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriverReport(c.mouse, c.area), c.expected)
            << c.mouse.column << "," << c.mouse.row << " over " << c.area.columns << "x"
            << c.area.rows;
    }
}

}  // namespace
}  // namespace kelmo
