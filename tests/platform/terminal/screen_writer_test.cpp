/*
 * Draws a host's text page or graphics frame with a ScreenWriter, feeds the returned bytes to a
 * VtermScreen and checks the cells that terminal then shows; sixel and kitty pictures are checked
 * in the bytes themselves. The writer remembers what it last sent, so at an unchanged size a later
 * Frame holds only the changes and is empty when there are none. Frames must therefore reach the
 * same terminal in order for its cells to be right.
 */
#include "platform/terminal/screen_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/headless/headless_frontend.h"
#include "tests/platform/terminal/vterm_screen.h"

namespace kelmo {
namespace {

using test::VtermScreen;

// A host whose screen the writer shows; nothing runs on it.
struct ShownHost {
    // Members are built in this order and destroyed in reverse: the frontend takes the clock, and
    // the host takes all three, so the host has to stay last.
    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host{clock, frontend, console, Disk("/")};
};

// The RGB bytes of a kitty picture as the terminal reads them: the payloads of its chunks
// joined, from base64, inflated.
std::vector<uint8_t> KittyPixels(const std::string& picture) {
    constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> deflated;
    // The low held bits are those not yet given out as bytes; older ones shift off the top of the
    // unsigned word. Both variables live across chunks, so the payloads decode as one stream.
    uint32_t bits = 0;
    int held = 0;
    for (size_t at = 0; (at = picture.find("\x1b_G", at)) != std::string::npos;) {
        const size_t from = picture.find(';', at) + 1, to = picture.find("\x1b\\", from);
        for (char c : picture.substr(from, to - from)) {
            if (c == '=') break;
            bits = bits << 6 | static_cast<uint32_t>(kDigits.find(c));
            held += 6;
            // After two digits 12 bits are held, so held drops to 4 and bits >> 4 is the first
            // byte; the cast cuts off any bits above it, which were given out before.
            if (held >= 8) deflated.push_back(static_cast<uint8_t>(bits >> (held -= 8)));
        }
        at = to;
    }
    // One byte more than the 192,000 of a 320 x 200 picture: data that inflates too long gives
    // 192,001 bytes, or a zlib error and an empty result, and either fails the caller's size
    // check.
    std::vector<uint8_t> rgb(320 * 200 * 3 + 1);
    uLongf size = rgb.size();
    if (uncompress(rgb.data(), &size, deflated.data(), deflated.size()) != Z_OK) return {};
    rgb.resize(size);
    return rgb;
}

int IndexOf(const VTermColor& c) {
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}
uint32_t RgbOf(const VTermColor& c) {
    return VTERM_COLOR_IS_RGB(&c) ? Rgb24(c.rgb.red, c.rgb.green, c.rgb.blue) : 0;
}

TEST(ScreenWriter, AllGlyphsArriveAsTheirUnicodeCharacters) {
    ShownHost h;
    for (int i = 0; i < 256; ++i) h.host.text.At(i % 64, i / 64) = {static_cast<uint8_t>(i), 0x07};
    ScreenWriter writer({});
    VtermScreen term(80, 25);
    term.Write(writer.Frame(h.host, {80, 25}));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(uint32_t(term.At(i % 64, i / 64).glyph), uint32_t(Cp437ToUnicode(uint8_t(i))))
            << "character " << std::hex << i;
    }
}

TEST(ScreenWriter, GlyphsFallBackToAsciiWithoutUtf8) {
    ShownHost h;
    const uint8_t chars[] = {0xC9, 0xCD, 0xB3, 0xDB, 0x01, 'k'};
    for (int i = 0; i < 6; ++i) h.host.text.At(i, 0) = {chars[i], 0x07};
    ScreenWriter writer({.utf8 = false});
    const std::string frame = writer.Frame(h.host, {80, 25});
    // Covers the escape sequences as well as the glyphs. The byte is unsigned because a signed
    // char of 80h or more would be negative and pass.
    for (unsigned char byte : frame) EXPECT_LT(byte, 0x80);
    VtermScreen term(80, 25);
    term.Write(frame);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(uint32_t(term.At(i, 0).glyph), uint32_t(Cp437ToAscii(chars[i]))) << i;
    }
}

// The attribute's low four bits are the foreground and the high four the background. The ANSI
// index swaps the bits for red and blue: in 7Eh the foreground 14 (1110b) becomes 11 (1011b). C9h
// has background 12, bright red, index 9, so bit 7 means a bright background here, not blinking.
struct AttrCase {
    uint8_t attr;
    int fg_index, bg_index;  // ANSI order: 1 red, 4 blue
    uint32_t fg_rgb, bg_rgb;
};

TEST(ScreenWriter, AttributesComeOutAsTheirColours) {
    const AttrCase cases[] = {
        {0x07, 7, 0, Rgb24(0xAA, 0xAA, 0xAA), Rgb24(0, 0, 0)},
        {0x1F, 15, 4, Rgb24(0xFF, 0xFF, 0xFF), Rgb24(0, 0, 0xAA)},
        {0x4F, 15, 1, Rgb24(0xFF, 0xFF, 0xFF), Rgb24(0xAA, 0, 0)},
        {0x74, 1, 7, Rgb24(0xAA, 0, 0), Rgb24(0xAA, 0xAA, 0xAA)},
        {0x7E, 11, 7, Rgb24(0xFF, 0xFF, 0x55), Rgb24(0xAA, 0xAA, 0xAA)},
        {0x08, 8, 0, Rgb24(0x55, 0x55, 0x55), Rgb24(0, 0, 0)},
        {0x1B, 14, 4, Rgb24(0x55, 0xFF, 0xFF), Rgb24(0, 0, 0xAA)},
        {0x36, 3, 6, Rgb24(0xAA, 0x55, 0), Rgb24(0, 0xAA, 0xAA)},
        {0xC9, 12, 9, Rgb24(0x55, 0x55, 0xFF), Rgb24(0xFF, 0x55, 0x55)},
    };
    for (bool truecolor : {false, true}) {
        ShownHost h;
        for (size_t i = 0; i < std::size(cases); ++i)
            h.host.text.At(int(i), 3) = {'X', cases[i].attr};
        ScreenWriter writer({.truecolor = truecolor});
        VtermScreen term(80, 25);
        term.Write(writer.Frame(h.host, {80, 25}));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const AttrCase& c = cases[i];
            const auto shown = term.At(int(i), 3);
            if (truecolor) {
                EXPECT_EQ(RgbOf(shown.fg), c.fg_rgb) << "attribute " << std::hex << int(c.attr);
                EXPECT_EQ(RgbOf(shown.bg), c.bg_rgb) << "attribute " << std::hex << int(c.attr);
            } else {
                EXPECT_EQ(IndexOf(shown.fg), c.fg_index) << "attribute " << std::hex << int(c.attr);
                EXPECT_EQ(IndexOf(shown.bg), c.bg_index) << "attribute " << std::hex << int(c.attr);
            }
        }
    }
}

TEST(ScreenWriter, OneCellChangeWritesOnlyAFewBytes) {
    ShownHost h;
    h.host.text.Clear(0x1F);
    // Writing a cell moves the terminal's cursor; a visible one would have to be put back, which
    // would add to the bytes counted below.
    h.host.video.cursor_shape = CursorShape::Hidden;
    ScreenWriter writer({});
    VtermScreen term(80, 25);
    term.Write(writer.Frame(h.host, {80, 25}));
    EXPECT_EQ(writer.Frame(h.host, {80, 25}), "") << "nothing changed, nothing written";
    h.host.text.At(40, 12) = {0xDB, 0x4E};
    const std::string change = writer.Frame(h.host, {80, 25});
    // An absolute move to row 13, column 41 takes 8 bytes and the block glyph 3 in UTF-8, which
    // leaves 9 for the colours; a redrawn row would not fit.
    EXPECT_LE(change.size(), 20u) << change;
    term.Write(change);
    EXPECT_EQ(uint32_t(term.At(40, 12).glyph), 0x2588u);
    EXPECT_EQ(IndexOf(term.At(40, 12).fg), 11);
    EXPECT_EQ(IndexOf(term.At(40, 12).bg), 1);
    EXPECT_EQ(IndexOf(term.At(41, 12).bg), 4) << "the cell beside it keeps its colours";
}

TEST(ScreenWriter, CursorGoesWhereThePageSays) {
    ShownHost h;
    h.host.video.cursor_shape = CursorShape::Underline;
    h.host.video.cursor_column = 17;
    h.host.video.cursor_row = 9;
    ScreenWriter writer({});
    VtermScreen term(80, 25);
    const std::string frame = writer.Frame(h.host, {80, 25});
    term.Write(frame);
    EXPECT_EQ(term.Cursor().col, 17);
    EXPECT_EQ(term.Cursor().row, 9);
    EXPECT_NE(frame.find("\x1b[?25h"), std::string::npos);
    h.host.video.cursor_shape = CursorShape::Hidden;
    // Equality, not a search: hiding the cursor must send this one sequence and no cell or
    // position with it.
    EXPECT_EQ(writer.Frame(h.host, {80, 25}), "\x1b[?25l");
}

TEST(ScreenWriter, PointerCellIsInvertedWhileShownAndFollowsThePointer) {
    ShownHost h;
    h.host.text.Clear(0x1F);
    h.host.text.At(5, 3).ch = h.host.text.At(6, 3).ch = 'X';
    // The driver counts 8 units to a text cell, so cell 5, 3 is at 40, 24. ReadButtons is the
    // program's read, which takes the pending motion.
    h.host.mouse.Feed({5 * 8, 3 * 8, 0});
    h.host.mouse.ReadButtons();
    ScreenWriter writer({});
    VtermScreen term(80, 25);
    term.Write(writer.Frame(h.host, {80, 25}));
    EXPECT_EQ(IndexOf(term.At(5, 3).bg), 4) << "hidden after a reset";
    h.host.mouse.Show();
    term.Write(writer.Frame(h.host, {80, 25}));
    // (1Fh AND 77h) XOR 77h = 60h: black on brown.
    EXPECT_EQ(IndexOf(term.At(5, 3).fg), 0);
    EXPECT_EQ(IndexOf(term.At(5, 3).bg), 3);
    h.host.mouse.Feed({6 * 8, 3 * 8, 0});
    h.host.mouse.ReadButtons();
    term.Write(writer.Frame(h.host, {80, 25}));
    EXPECT_EQ(IndexOf(term.At(5, 3).bg), 4);
    EXPECT_EQ(IndexOf(term.At(6, 3).bg), 3);
}

TEST(ScreenWriter, PointerTakesTheDriversMasksOfItsTextPointer) {
    // Screen mask 77FFh, cursor mask 7700h: the attribute becomes (attr AND 77h) XOR 77h, so
    // bright and blinking cells are shown with dark colours like any other.
    const struct {
        uint8_t attr, shown;
    } cases[] = {{0x1F, 0x60}, {0x07, 0x70}, {0x9E, 0x61}, {0xFF, 0x00}, {0x70, 0x07}};
    // 9Eh AND 77h is 16h, and XOR 77h gives 61h: blue on brown. FFh goes to 77h and then to 0,
    // black on black.
    for (const auto& c : cases) {
        TextPage page;
        page.At(5, 3) = {'X', c.attr};
        const CellGrid grid = TextPageGrid(page, CellPosition{5, 3}, {});
        const TermCell expected{'X', TextColour(c.shown & 0x0F, false),
                                TextColour(c.shown >> 4, false)};
        EXPECT_EQ(grid.At(5, 3), expected) << "attribute " << std::hex << int(c.attr);
    }
}

TEST(ScreenWriter, PointerMovesAtOnceWhileTheProgramDoesNotReadTheMouse) {
    ShownHost h;
    h.host.text.Clear(0x1F);
    h.host.mouse.Show();
    h.host.mouse.Feed({6 * 8, 3 * 8, 0});
    // Neither report is read by the program, yet the frame must show the pointer at the later one,
    // cell 7, 4, and leave the change pending.
    h.host.mouse.Feed({7 * 8, 4 * 8, 1});
    ScreenWriter writer({});
    VtermScreen term(80, 25);
    term.Write(writer.Frame(h.host, {80, 25}));
    EXPECT_EQ(IndexOf(term.At(7, 4).bg), 3);
    EXPECT_EQ(IndexOf(term.At(40, 12).bg), 4) << "not where it stood before the motion";
    EXPECT_TRUE(h.host.mouse.ChangePending()) << "drawing takes nothing from the program";
}

TEST(ScreenWriter, SmallTerminalShowsANoticeUntilItGrows) {
    ShownHost h;
    h.host.text.At(0, 0) = {'K', 0x70};
    ScreenWriter writer({});
    VtermScreen small(60, 20);
    small.Write(writer.Frame(h.host, {60, 20}));
    std::string first_row;
    for (int c = 0; c < 20; ++c) first_row += char(small.At(c, 0).glyph);
    EXPECT_EQ(first_row, "kelmo needs a termin");
    EXPECT_TRUE(writer.NoticeShown());
    VtermScreen grown(100, 30);
    grown.Write(writer.Frame(h.host, {100, 30}));
    EXPECT_FALSE(writer.NoticeShown());
    EXPECT_EQ(uint32_t(grown.At(0, 0).glyph), uint32_t('K'));
    EXPECT_EQ(IndexOf(grown.At(0, 0).bg), 7);
}

TEST(ScreenWriter, ResizeRedrawsEverything) {
    ShownHost h;
    h.host.text.Clear(0x1F);
    ScreenWriter writer({});
    const size_t full = writer.Frame(h.host, {80, 25}).size();
    // The page is 80 x 25 on both sizes and starts in the same corner, so a full redraw has the
    // same length; a frame of changes alone would be almost empty.
    EXPECT_EQ(writer.Frame(h.host, {90, 30}).size(), full);
}

TEST(ScreenWriter, GraphicsModeAsBrailleFollowsThePalette) {
    ShownHost h;
    h.host.SetVideoMode(VideoMode::Graphics);
    for (int x = 0; x < 160; ++x) {
        for (int y = 0; y < 200; ++y) h.host.graphics.At(x, y) = 1;
    }
    ScreenWriter writer({.truecolor = true});
    VtermScreen term(80, 25);
    term.Write(writer.Frame(h.host, {80, 25}));
    // A braille cell holds 2 x 4 dots: 80 x 25 cells give 160 x 100 dots for 320 x 200 pixels,
    // while 200 x 60 cells have room for every pixel in 160 x 50.
    EXPECT_EQ(writer.PageArea(), (CellArea{80, 25})) << "half size on a terminal of 80 x 25";
    const uint32_t blue = Rgb24(0, 0, Widen6(42));
    const auto left = term.At(10, 10), right = term.At(70, 10);
    // A cell of one colour can be sent as all dots in the foreground or as a blank on the
    // background, so either may hold the blue.
    EXPECT_TRUE(RgbOf(left.fg) == blue || RgbOf(left.bg) == blue);
    EXPECT_EQ(RgbOf(right.bg), Rgb24(0, 0, 0));
    // No pixel changes here, only the colour behind number 1, and the writer must notice that too.
    // Components run to 63, which widens to 255.
    h.host.graphics.palette[1] = {63, 0, 0};
    term.Write(writer.Frame(h.host, {80, 25}));
    const auto now = term.At(10, 10);
    EXPECT_TRUE(RgbOf(now.fg) == Rgb24(255, 0, 0) || RgbOf(now.bg) == Rgb24(255, 0, 0));
    EXPECT_EQ(GraphicsArea(PixelProtocol::Braille, 200, 60), (CellArea{160, 50}))
        << "1:1 with room";
}

// In braille the pointer is the cell under it, its colours inverted as on the text page; over a
// picture the terminal's own pointer serves, and a move sends nothing.
TEST(ScreenWriter, GraphicsPointerIsAnInvertedBrailleCellAndNothingOverAPicture) {
    ShownHost h;
    h.host.SetVideoMode(VideoMode::Graphics);
    h.host.mouse.Show();
    h.host.mouse.Feed({40 * 8, 10 * 8, 0});  // pixel 160, 80: cell 40, 10 of 80 x 25
    h.host.mouse.ReadButtons();
    ScreenWriter writer({.truecolor = true});
    VtermScreen term(80, 25);
    term.Write(writer.Frame(h.host, {80, 25}));
    EXPECT_EQ(RgbOf(term.At(40, 10).bg), Rgb24(255, 255, 255)) << "black inverted";
    EXPECT_EQ(RgbOf(term.At(41, 10).bg), Rgb24(0, 0, 0));
    h.host.mouse.Feed({41 * 8, 10 * 8, 0});
    h.host.mouse.ReadButtons();
    const std::string move = writer.Frame(h.host, {80, 25});
    term.Write(move);
    EXPECT_EQ(RgbOf(term.At(40, 10).bg), Rgb24(0, 0, 0));
    EXPECT_EQ(RgbOf(term.At(41, 10).bg), Rgb24(255, 255, 255));
    // Room for two cells, the one left and the one entered, and far too little for a redrawn
    // frame.
    EXPECT_LT(move.size(), 60u);
    h.host.mouse.Hide();
    term.Write(writer.Frame(h.host, {80, 25}));
    EXPECT_EQ(RgbOf(term.At(41, 10).bg), Rgb24(0, 0, 0)) << "hidden";
    h.host.mouse.Show();
    for (PixelProtocol protocol : {PixelProtocol::Sixel, PixelProtocol::Kitty}) {
        ScreenWriter pictures({.pixels = protocol});
        EXPECT_FALSE(pictures.Frame(h.host, {80, 30, 640, 480}).empty());
        h.host.mouse.Feed({100, 100, 0});
        h.host.mouse.ReadButtons();
        EXPECT_EQ(pictures.Frame(h.host, {80, 30, 640, 480}), "") << "moved";
        h.host.graphics.palette[0] = {1, 2, 3};
        EXPECT_FALSE(pictures.Frame(h.host, {80, 30, 640, 480}).empty()) << "a new look";
        h.host.graphics.palette[0] = {};
    }
}

TEST(ScreenWriter, GraphicsModeAsSixelOrKittyImage) {
    ShownHost h;
    h.host.SetVideoMode(VideoMode::Graphics);
    h.host.graphics.At(0, 0) = 15;
    ScreenWriter sixel({.pixels = PixelProtocol::Sixel});
    const std::string image = sixel.Frame(h.host, {80, 30, 800, 600});
    EXPECT_NE(image.find("\x1bP"), std::string::npos);
    EXPECT_EQ(sixel.Frame(h.host, {80, 30, 800, 600}), "")
        << "an unchanged frame is not sent again";
    ScreenWriter kitty({.pixels = PixelProtocol::Kitty});
    const std::string picture = kitty.Frame(h.host, {80, 30});
    EXPECT_NE(picture.find("\x1b_Ga=T,f=24,o=z,s=320,v=200"), std::string::npos);
    // Raw, the frame is 192,000 bytes, and 256,000 in base64, so only compressed data passes.
    EXPECT_LT(picture.size(), 8'000u) << "deflated";
    const std::vector<uint8_t> rgb = KittyPixels(picture);
    ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6),
              (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}))
        << "pixel 0 white, pixel 1 black";
    h.host.SetVideoMode(VideoMode::Text);
    // rfind at position 0 tests the start of the frame: the deletion must come before the page's
    // text. It has to be the writer that sent the picture, as that one knows a picture is up.
    EXPECT_EQ(kitty.Frame(h.host, {80, 30}).rfind(kKittyDeleteImages, 0), 0u)
        << "the picture goes when the text page comes back";
}

}  // namespace
}  // namespace kelmo
