// The viewer in the users' terminal: wherever the picture stands and however it is scaled, a
// click on a drawn button reaches the viewer as a click on that button, and the looks' colours
// are what the terminal shows.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "capture/screen_capture.h"
#include "lists/var_list.h"
#include "platform/terminal/input_router.h"
#include "platform/terminal/screen_writer.h"
#include "tests/platform/terminal/pty_program.h"
#include "tests/platform/terminal/vterm_screen.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

struct Shown {
    const char* what;
    PixelProtocol protocol;
    TerminalSize size;
};

constexpr Shown kTerminals[] = {
    {"braille, 80 x 25", PixelProtocol::Braille, {80, 25}},
    {"braille, 97 x 31", PixelProtocol::Braille, {97, 31}},
    {"braille, 131 x 43", PixelProtocol::Braille, {131, 43}},
    {"braille, 1:1", PixelProtocol::Braille, {200, 60}},
    {"kitty, 80 x 25", PixelProtocol::Kitty, {80, 25}},
    {"kitty, 123 x 41", PixelProtocol::Kitty, {123, 41}},
    {"sixel, 80 x 25", PixelProtocol::Sixel, {80, 25, 640, 400}},
    {"sixel, 111 x 37", PixelProtocol::Sixel, {111, 37, 999, 777}},
    {"sixel without a pixel size", PixelProtocol::Sixel, {90, 30}},
};

// The terminal cell that shows the frame's pixel (x, y) of a picture over `area`.
TerminalMouse CellShowing(int x, int y, CellArea area, uint8_t buttons) {
    return {x * area.columns / kFrameWidth, y * area.rows / kFrameHeight, buttons};
}

// A press and release on the cell that shows pixel (x, y), then what the viewer makes of it.
std::optional<ViewerChoice> ClickShowing(const Shown& t, int x, int y) {
    test::TestProgram rig;
    test::PrepareLists(rig.program);
    rig.host.SetVideoMode(VideoMode::Graphics);
    ScreenWriter writer({.pixels = t.protocol});
    writer.Frame(rig.host, t.size);
    const CellArea area = writer.PageArea();
    InputRouter router;
    router.Deliver(rig.host, {CellShowing(x, y, area, 1), CellShowing(x, y, area, 0)}, area, true);
    std::optional<ViewerChoice> choice;
    try {
        choice = ViewScreenBitmap(rig.program, std::vector<uint8_t>(kScreenBitmapBytes, 0));
    } catch (const ScriptExhausted&) {
    }
    FreeListRecords(rig.program.archive);
    FreeListRecords(rig.program.calc);
    return choice;
}

TEST(ViewerInTheTerminal, AClickOnADrawnButtonChoosesItAtEveryScale) {
    // Pixels of each caption, its frame's top and bottom lines, and some beside the buttons.
    const struct {
        int x, y;
        std::optional<ViewerChoice> choice;
    } clicks[] = {
        {64, 187, ViewerChoice::kSave},  {36, 184, ViewerChoice::kSave},
        {91, 191, ViewerChoice::kSave},  {64, 181, ViewerChoice::kSave},
        {64, 193, ViewerChoice::kSave},  {256, 187, ViewerChoice::kExit},
        {228, 181, ViewerChoice::kExit}, {283, 193, ViewerChoice::kExit},
        {160, 187, std::nullopt},        {64, 160, std::nullopt},
        {16, 187, std::nullopt},         {304, 187, std::nullopt},
    };
    for (const Shown& t : kTerminals) {
        for (const auto& c : clicks) {
            EXPECT_EQ(ClickShowing(t, c.x, c.y), c.choice)
                << t.what << ": pixel " << c.x << ", " << c.y;
        }
    }
}

TEST(ViewerInTheTerminal, SixelNeedsTheCellSizeElseTheFrameIsBraille) {
    test::TestProgram rig;
    rig.host.SetVideoMode(VideoMode::Graphics);
    ScreenWriter writer({.pixels = PixelProtocol::Sixel});
    EXPECT_EQ(writer.Frame(rig.host, {90, 30}).find("\x1bP"), std::string::npos);
    EXPECT_EQ(writer.PageArea(), (CellArea{90, 28}));
    EXPECT_NE(writer.Frame(rig.host, {90, 30, 720, 480}).find("\x1bP"), std::string::npos);
    EXPECT_EQ(writer.PageArea(), (CellArea{80, 25}));
}

uint32_t RgbOf(const VTermColor& c) {
    return Rgb24(c.rgb.red, c.rgb.green, c.rgb.blue);
}

uint32_t Rgb24Of(Rgb6 c) {
    return Rgb24(Widen6(c.r), Widen6(c.g), Widen6(c.b));
}

TEST(ViewerInTheTerminal, TheTerminalShowsTheLooksColours) {
    const std::vector<uint8_t> blank(kScreenBitmapBytes, 0), dark(kScreenBitmapBytes, 0xFF);
    const struct {
        const std::vector<uint8_t>& bitmap;
        bool paper;
        Rgb6 colour;
    } cases[] = {
        {blank, false, {8, 25, 10}},
        {dark, false, {0, 0, 25}},
        {blank, true, {63, 63, 63}},
        {dark, true, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        test::TestProgram rig;
        test::PrepareLists(rig.program);
        if (c.paper) rig.Wait(20).Press(40, 12).Wait(5).Release();  // on the picture
        EXPECT_THROW(ViewScreenBitmap(rig.program, c.bitmap), ScriptExhausted);
        ScreenWriter writer({.truecolor = true});
        test::VtermScreen term(80, 25);
        term.Write(writer.Frame(rig.host, {80, 25}));
        const test::ShownCell cell = term.At(20, 6);  // pixels 80..83, 48..55 of the picture
        EXPECT_EQ(RgbOf(cell.bg), Rgb24Of(c.colour)) << c.paper;
        FreeListRecords(rig.program.archive);
        FreeListRecords(rig.program.calc);
    }
}

// The program on the built-in virtual TI-92, in a terminal of each graphics mode that the test
// plays: what it takes for the program to pick the mode, and what ends the picture's bytes.
struct GraphicsTerminal {
    const char* what;
    std::vector<std::string> env;
    std::string device_attributes;
    int columns, rows, pixel_width, pixel_height;
    const char* picture_end;  // a sequence of the picture as sent, after which it is whole
};

const GraphicsTerminal kGraphicsTerminals[] = {
    {"braille", {}, "", 80, 25, 0, 0, "\u2800"},
    {"braille 1:1", {}, "", 160, 50, 0, 0, "\u2800"},
    {"sixel", {}, "\x1b[?62;4c", 80, 25, 640, 400, "\x1b\\"},
    {"kitty", {"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"}, "", 80, 25, 0, 0, "m=0;"},
};

std::string MotionReport(int column, int row) {
    return "\x1b[<35;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + "M";
}

// Through the users' front end: the pointer moved over the picture, one report at a time with
// time for each to be shown, costs the terminal a few bytes, never the picture again.
TEST(ViewerInTheTerminal, APointerMoveCostsUnder200BytesInEveryGraphicsMode) {
    constexpr int kMoves = 20;
    for (const GraphicsTerminal& t : kGraphicsTerminals) {
        test::TempDir dir;
        std::ofstream(dir / "kelmo!.ini") << "LPT1_DEVICE=virtual\n";
        test::PtySetup setup;
        setup.binary = KELMO_BINARY;
        setup.folder = dir.path().string();
        setup.env = t.env;
        setup.device_attributes = t.device_attributes;
        setup.columns = t.columns;
        setup.rows = t.rows;
        setup.pixel_width = t.pixel_width;
        setup.pixel_height = t.pixel_height;
        test::PtyProgram program(setup);
        ASSERT_TRUE(program.ReadUntil([](const std::string& out) {
            return out.find("<TI92>") != std::string::npos;
        })) << t.what;
        const size_t main_screen = program.Output().size();
        program.Send("d");
        ASSERT_TRUE(program.ReadUntil([&](const std::string& out) {
            return out.find(t.picture_end, main_screen) != std::string::npos;
        })) << t.what;
        program.ReadFor(std::chrono::milliseconds(300));
        const size_t picture = program.Output().size();
        for (int move = 0; move < kMoves; ++move) {
            program.Send(MotionReport(20 + move, 8 + move % 8));
            program.ReadFor(std::chrono::milliseconds(30));
        }
        program.ReadFor(std::chrono::milliseconds(300));
        const std::string moves = program.Output().substr(picture);
        EXPECT_LT(moves.size(), 200u * kMoves) << t.what;
        EXPECT_EQ(moves.find("\x1b_G"), std::string::npos) << t.what << ": a kitty picture";
        EXPECT_EQ(moves.find("\x1bP"), std::string::npos) << t.what << ": a sixel picture";
        std::printf("%s: %zu bytes for %d pointer moves\n", t.what, moves.size(), kMoves);
    }
}

}  // namespace
}  // namespace kelmo
