/*
 * Sends lists of decoded terminal events through an InputRouter into a host on which no program
 * runs, then reads back what reached its keyboard and mouse. The page size and whether the page is
 * showing go along with each delivery, and the tests vary both the cell and that flag. Button
 * changes are compared as text by ButtonReads, wheel turns one by one.
 */
#include "platform/terminal/input_router.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_frontend.h"

namespace kelmo {
namespace {

// A host that the router feeds; nothing runs on it.
struct FedHost {
    // The order of the members matters: host is built from the three above it, and members are
    // initialised in the order of declaration.
    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host{clock, frontend, console, Disk("/")};
};

// Valid cells are columns 0 to 79 and rows 0 to 24, so column 80 and row 25 are the first ones
// beside the page.
constexpr CellArea kPage{80, 25};

// What ReadButtons gives, with the pointer's cell, until nothing is pending.
std::string ButtonReads(MouseDriver& mouse) {
    std::string out;
    // Each ReadButtons takes one pending change, which is what ends the loop. The position is read
    // after it so that it belongs to that change; dividing by 8 turns pixels into cells.
    while (mouse.ChangePending()) {
        const uint8_t buttons = mouse.ReadButtons();
        out += std::to_string(buttons) + "@" + std::to_string(mouse.Current().x / 8) + "," +
               std::to_string(mouse.Current().y / 8) + " ";
    }
    return out;
}

TEST(InputRouter, PressBesideThePagePressesNothingAndItsReleaseChangesNothing) {
    // Positions beside the page are pulled to its nearest cell, so column 84, row 25 reads as
    // 79,24. A button pressed out there never shows: in the last case the state 3 at column 82
    // adds nothing to the 1 already held, and only the final release is a change.
    const struct {
        const char* name;
        std::vector<InputEvent> events;
        std::string changes;
    } cases[] = {
        {"click below the page", {TerminalMouse{10, 25, 1}, TerminalMouse{10, 25, 0}}, "0@10,24 "},
        {"click right of the page", {TerminalMouse{82, 3, 2}, TerminalMouse{82, 3, 0}}, "0@79,3 "},
        {"drag from beside the page onto it",
         {TerminalMouse{84, 3, 1}, TerminalMouse{40, 3, 1}, TerminalMouse{40, 3, 0}},
         "0@40,3 "},
        {"drag from the page off it",
         {TerminalMouse{40, 3, 1}, TerminalMouse{84, 25, 1}, TerminalMouse{84, 25, 0}},
         "1@40,3 0@79,24 "},
        {"second button pressed beside the page",
         {TerminalMouse{40, 3, 1}, TerminalMouse{82, 3, 3}, TerminalMouse{82, 3, 1},
          TerminalMouse{82, 3, 0}},
         "1@40,3 0@79,3 "},
    };
    for (const auto& c : cases) {
        FedHost h;
        InputRouter router;
        router.Deliver(h.host, c.events, kPage, true);
        EXPECT_EQ(ButtonReads(h.host.mouse), c.changes) << c.name;
        EXPECT_EQ(h.host.mouse.Current().buttons, 0) << c.name << ": a button stuck";
    }
}

TEST(InputRouter, WhileTheNoticeHidesThePageKeysAndPressesGoNowhere) {
    FedHost h;
    InputRouter router;
    router.Deliver(h.host, {TerminalMouse{40, 3, 1}}, kPage, true);
    // The flag false stands for the hidden page. The press at 10,5 then moves the pointer but
    // reads as 0.
    router.Deliver(h.host,
                   {Keystroke{'a', 0x1E}, TerminalMouse{40, 3, 0}, TerminalMouse{10, 5, 2},
                    TerminalMouse{10, 5, 0}},
                   kPage, false);
    EXPECT_TRUE(h.host.keyboard.Empty());
    EXPECT_EQ(ButtonReads(h.host.mouse), "1@40,3 0@40,3 0@10,5 ")
        << "the release of a press made on the page arrives";
    // The same key and press arrive once the page is back, so the hidden spell leaves nothing
    // blocked.
    router.Deliver(h.host, {Keystroke{'a', 0x1E}, TerminalMouse{10, 5, 2}}, kPage, true);
    EXPECT_FALSE(h.host.keyboard.Empty());
    EXPECT_EQ(ButtonReads(h.host.mouse), "2@10,5 ");
}

TEST(InputRouter, TheWheelTurnsOnlyOverThePageShown) {
    FedHost h;
    InputRouter router;
    // Columns run to 79 and rows to 24, so of these four turns the first and the last count and
    // the two between them do not.
    router.Deliver(h.host,
                   {TerminalWheel{10, 5, -1}, TerminalWheel{85, 5, 1}, TerminalWheel{10, 25, 1},
                    TerminalWheel{79, 24, 1}},
                   kPage, true);
    router.Deliver(h.host, {TerminalWheel{10, 5, 1}}, kPage, false);
    WheelReport turn;
    ASSERT_TRUE(h.host.mouse.TakeWheel(turn));
    EXPECT_EQ(turn, (WheelReport{10 * 8 + 4, 5 * 8 + 4, -1})) << "the middle of the cell";
    ASSERT_TRUE(h.host.mouse.TakeWheel(turn));
    EXPECT_EQ(turn, (WheelReport{79 * 8 + 4, 24 * 8 + 4, 1}));
    EXPECT_FALSE(h.host.mouse.TakeWheel(turn)) << "beside the page, and over the notice";
    EXPECT_FALSE(h.host.mouse.ChangePending());
}

}  // namespace
}  // namespace kelmo
