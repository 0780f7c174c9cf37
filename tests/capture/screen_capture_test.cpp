/*
 * Follows a capture of the calculator's screen from the request on the cable, through the graphics
 * viewer, to the BMP file on disk. Input is queued as a script before a command is called, because
 * the command runs until it returns or needs more input. When the script runs dry, ScriptExhausted
 * ends the call, and the tests take that to mean that the program waits for the user. The far end
 * is a virtual TI-92 or a peer with prepared replies, while the save tests start from a fixed
 * pattern. Heap use, window level and video mode are compared to show that commands give back what
 * they took.
 */
#include "capture/screen_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/bmp.h"
#include "link/packet.h"
#include "machine/timer.h"
#include "lists/var_list.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/link/reply_peer.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using test::Bytes;
using test::operator+;
using test::CalcDataPacket;
using test::CalcHeader;
using test::kEnter;
using test::kEsc;

// Each look is a pair of colours with components from 0 to 63. The first goes into palette entry 1
// for clear pixels, the second into entry 2 for set ones, so a change of look needs no redrawing.
constexpr Rgb6 kDisplayClear{8, 25, 10}, kDisplaySet{0, 0, 25};
constexpr Rgb6 kPaperClear{63, 63, 63}, kPaperSet{0, 0, 0};
constexpr uint16_t kLater = 300;  // ticks: the script's next step comes once the program waits

// Blanks are trimmed on the right alone, so the expected messages keep their leading blank.
std::string Status(const Program& p) {
    return TrimRight(test::RowText(p.host.text, kStatusRow));
}

// Both totals keep growing, and their difference is what is still held. A command that releases
// what it took brings this back to the earlier value.
int32_t HeapInUse(const Program& p) {
    return p.devices.heap.malloc_total - p.devices.heap.mfree_total;
}

// A picture whose every row and column differs: a pattern of the coordinates.
Bytes Pattern() {
    Bytes bitmap(kScreenBitmapBytes);
    // Going down one row adds 30 * 37 + 1 = 1111, which is 87 modulo 256. As 87 is odd, the first
    // bytes of the 128 rows all differ, and a swapped or shifted row shows up.
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<uint8_t>(i * 37 + i / 30);
    return bitmap;
}

// A row takes 30 bytes and the highest bit is the leftmost pixel: x = 10 is in byte 1 of its row,
// under the mask 0x80 >> 2 = 0x20. The result is true for a set pixel.
bool Set(const Bytes& bitmap, int x, int y) {
    return bitmap[static_cast<size_t>(y * 30 + x / 8)] & (0x80 >> (x % 8));
}

// The program on its main screen, with a virtual TI-92 on LPT1.
class CaptureTest : public ::testing::Test {
  protected:
    CaptureTest() {
        p.config.joke_range = 0;
        DrawMainScreen(p);
    }
    // The records of both lists are freed here, while the rig and its heap still exist; the
    // members are destroyed after this body has run.
    ~CaptureTest() override {
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
    }
    // A far end that answers the screen request with these bytes.
    test::ReplyPeer& Answer(const Bytes& reply) {
        // The factory must run inside ConnectPeers, since peer_ is read right after it. `reply` is
        // captured by value, so the factory doesn't depend on the caller's argument.
        rig.ConnectPeers([this, reply] {
            auto peer =
                std::make_unique<test::ReplyPeer>(std::deque<test::ReplyPeer::Reply>{{4, reply}});
            // Ownership goes to the link with the return; peer_ just lets the test look at what
            // the peer received.
            peer_ = peer.get();
            return peer;
        });
        return *peer_;
    }
    // The callback redraws the main screen when the command goes back from graphics to text mode.
    void Capture() {
        CaptureScreen(p, [this] { DrawMainScreen(p); });
    }
    // True if the command was still waiting for input when the script ran out, false if it
    // returned by itself.
    bool CaptureUntilWaiting() {
        return rig.RunUntilWaiting([this] { Capture(); });
    }
    test::TestProgram& Script() { return rig.rig; }

    // `p` refers into `rig`, so `rig` must stay declared before it: members are initialised in the
    // order of their declaration.
    test::CalcRig rig;
    Program& p = rig.program;
    test::ReplyPeer* peer_ = nullptr;
};

TEST_F(CaptureTest, ViewerShowsTheCalculatorsScreenCentredInTheDisplayLookWithTwoButtons) {
    // The expected picture is taken straight from the calculator, without the cable or the viewer
    // in between.
    const calc::ScreenBitmap screen = rig.Calculator().Screen();
    ASSERT_TRUE(CaptureUntilWaiting());
    const GraphicsFrame& frame = p.host.graphics;
    ASSERT_EQ(p.host.video.mode, VideoMode::Graphics);
    EXPECT_EQ(frame.palette[1], kDisplayClear);
    EXPECT_EQ(frame.palette[2], kDisplaySet);
    const Bytes bitmap(screen.begin(), screen.end());
    // A picture of 240 by 128 starting at (40, 36) leaves 40 columns and 36 rows on each side of a
    // 320 by 200 frame. Set pixels have colour 2 and clear ones colour 1.
    for (int y = 0; y < kScreenBitmapHeight; ++y) {
        for (int x = 0; x < kScreenBitmapWidth; ++x) {
            ASSERT_EQ(frame.At(40 + x, 36 + y), Set(bitmap, x, y) ? 2 : 1) << x << ", " << y;
        }
    }
    // These points lie just outside the picture, whose last column is 40 + 239 = 279 and whose
    // last row is 36 + 127 = 163. The background there keeps colour 0.
    EXPECT_EQ(frame.At(39, 36), 0);
    EXPECT_EQ(frame.At(280, 163), 0);
    EXPECT_EQ(frame.At(40, 164), 0);
    EXPECT_TRUE(p.host.mouse.PointerShown());
}

// Lit pixels of colour 15 along a line of the frame, as "x" or "." from `from` to `to`.
std::string Line(const GraphicsFrame& f, bool across, int at, int from, int to) {
    std::string s;
    // With `across`, `at` is the row and i runs over the columns; otherwise `at` is the column and
    // i runs over the rows. Both ends are included.
    for (int i = from; i <= to; ++i) s += (across ? f.At(i, at) : f.At(at, i)) == 15 ? 'x' : '.';
    return s;
}

TEST(GraphicsButton, CaptionInWhiteAndAFrameWithoutCorners) {
    test::TestProgram rig;
    rig.host.SetVideoMode(VideoMode::Graphics);
    // Text cell (4, 23) is pixel (32, 184), and eight characters of 8 pixels reach to column 95.
    // The frame stands one pixel outside, at columns 31 and 96, and its corners stay dark.
    DrawGraphicsButton(rig.program, "  Save  ", 4, 23);
    const GraphicsFrame& f = rig.host.graphics;
    const std::string edge = "." + std::string(64, 'x') + ".";
    EXPECT_EQ(Line(f, true, 181, 31, 96), edge) << "top, y0 - 3";
    EXPECT_EQ(Line(f, true, 193, 31, 96), edge) << "bottom, y0 + 9";
    EXPECT_EQ(Line(f, false, 31, 181, 193), "." + std::string(11, 'x') + ".") << "left";
    EXPECT_EQ(Line(f, false, 96, 181, 193), "." + std::string(11, 'x') + ".") << "right";
    // A second frame that gets nothing but the caption serves as the reference, so the whole
    // inside of the button is compared, including the empty rows above and below the letters.
    GraphicsFrame text;
    text.DrawText(32, 184, "  Save  ", 15);
    for (int y = 182; y <= 192; ++y) {
        for (int x = 32; x < 96; ++x) ASSERT_EQ(f.At(x, y), text.At(x, y)) << x << ", " << y;
    }
}

TEST(Palette, SetPaletteEntryGoesThroughTheDacPorts) {
    test::TestProgram rig;
    // 70 is more than six bits can hold: 70 & 63 leaves 6 for the blue component.
    SetPaletteEntry(rig.program, 2, 1, 2, 70);
    EXPECT_EQ(rig.host.graphics.palette[2], (Rgb6{1, 2, 6})) << "six bits a component";
    // Entry 3 is still the standard colour here, although the bytes written next go to it.
    EXPECT_EQ(rig.host.graphics.palette[3], StandardVgaPalette()[3]);
    // Further bytes fill the next registers.
    rig.host.ports.Out(kDacDataPort, 9);
    rig.host.ports.Out(kDacDataPort, 8);
    rig.host.ports.Out(kDacDataPort, 7);
    EXPECT_EQ(rig.host.graphics.palette[3], (Rgb6{9, 8, 7}));
}

// Where the pointer stands (text cells of the mouse's 80 x 25) and what is done there.
struct ViewerCase {
    const char* what;
    int column, row;
    uint8_t buttons;  // 0: the key instead
    char key;
    std::optional<ViewerChoice> choice;  // none: the viewer goes on waiting
};

TEST(Viewer, ZonesAndKeysChooseWithExitWinning) {
    constexpr auto kSave = ViewerChoice::kSave, kExit = ViewerChoice::kExit;
    // The cases mark out Save as columns 8 to 23 and Exit as columns 56 to 71, both in rows 22 to
    // 24. Over a button, the place of the pointer makes any key count as that button. If the key
    // and the place disagree, Exit wins: X over Save and S over Exit both leave without saving.
    const ViewerCase cases[] = {
        {"S on the picture", 40, 12, 0, 'S', kSave},
        {"s in lower case", 40, 12, 0, 's', kSave},
        {"x", 40, 12, 0, 'x', kExit},
        {"S over Exit", 60, 23, 0, 'S', kExit},
        {"X over Save", 10, 23, 0, 'X', kExit},
        {"any key over Save's first cell", 8, 22, 0, 'q', kSave},
        {"any key over Save's last cell", 23, 24, 0, 'q', kSave},
        {"any key right of Save", 24, 23, 0, 'q', std::nullopt},
        {"any key left of Save", 7, 23, 0, 'q', std::nullopt},
        {"any key above Save", 10, 21, 0, 'q', std::nullopt},
        {"any key over Exit", 56, 22, 0, 'q', kExit},
        {"any key right of Exit", 72, 23, 0, 'q', std::nullopt},
        {"Enter on the picture", 40, 12, 0, '\r', std::nullopt},
        {"left over Save", 10, 23, 1, 0, kSave},
        {"left over Exit", 56, 22, 1, 0, kExit},
        {"right over Exit", 71, 24, 2, 0, kExit},
        {"middle over Exit", 60, 23, 4, 0, kExit},
        {"left and right over Exit", 60, 23, 3, 0, kExit},
        {"left on the picture", 40, 12, 1, 0, std::nullopt},
    };
    for (const ViewerCase& c : cases) {
        // A case that ends with the script running out leaves the viewer half-way, so each case
        // gets a fresh program.
        test::TestProgram rig;
        test::PrepareLists(rig.program);
        // The pointer is put in place some ticks before the key or the press, so the viewer meets
        // that input with the pointer already there.
        rig.Wait(5).MoveTo(c.column, c.row).Wait(5);
        if (c.buttons != 0) rig.Press(c.column, c.row, c.buttons).Wait(5).Release();
        if (c.buttons == 0) rig.Key({static_cast<uint8_t>(c.key), 0});
        // Stays empty if the viewer throws instead of returning, which is how a case without a
        // choice is recognised.
        std::optional<ViewerChoice> got;
        try {
            got = ViewScreenBitmap(rig.program, Pattern());
        } catch (const ScriptExhausted&) {
        }
        EXPECT_EQ(got, c.choice) << c.what;
        FreeListRecords(rig.program.archive);
        FreeListRecords(rig.program.calc);
    }
}

// Presses of the left (1) or right (2) button at text cells, then the look of the picture.
struct LookCase {
    const char* what;
    std::vector<std::tuple<int, int, uint8_t>> presses;
    Rgb6 clear, set;
};

TEST(Viewer, LeftOnThePictureGivesThePaperLookAndRightTheDisplayLook) {
    // A left press takes effect from column 10 and in rows 4 to 20, as the cases just outside
    // these edges show; to the right, column 71 still counts. Both buttons pressed together end in
    // the display look.
    const LookCase cases[] = {
        {"left", {{40, 12, 1}}, kPaperClear, kPaperSet},
        {"left, then right", {{40, 12, 1}, {40, 12, 2}}, kDisplayClear, kDisplaySet},
        {"left at the picture zone's corner", {{10, 4, 1}}, kPaperClear, kPaperSet},
        {"left at its other corner", {{71, 20, 1}}, kPaperClear, kPaperSet},
        {"left just left of it", {{9, 12, 1}}, kDisplayClear, kDisplaySet},
        {"left just above it", {{40, 3, 1}}, kDisplayClear, kDisplaySet},
        {"left just below it", {{40, 21, 1}}, kDisplayClear, kDisplaySet},
        {"left and right together", {{40, 12, 3}}, kDisplayClear, kDisplaySet},
    };
    for (const LookCase& c : cases) {
        test::TestProgram rig;
        test::PrepareLists(rig.program);
        for (const auto& [column, row, buttons] : c.presses) {
            rig.Wait(60).Press(column, row, buttons).Wait(5).Release();
        }
        // A change of look doesn't leave the viewer, so the end of the script is the expected end
        // of the call. The palette then shows the look in force at that moment.
        EXPECT_THROW(ViewScreenBitmap(rig.program, Pattern()), ScriptExhausted) << c.what;
        EXPECT_EQ(rig.host.graphics.palette[1], c.clear) << c.what;
        EXPECT_EQ(rig.host.graphics.palette[2], c.set) << c.what;
        FreeListRecords(rig.program.archive);
        FreeListRecords(rig.program.calc);
    }
}

TEST_F(CaptureTest, EveryCaptureStartsInTheDisplayLook) {
    // The first capture goes over to the paper look and leaves with x. The second one has no
    // script left and stops in the viewer, where its palette shows whether the look was carried
    // over.
    Script().Wait(kLater).Press(40, 12).Wait(5).Release().Wait(5).Key({'x', 0});
    Capture();
    ASSERT_TRUE(CaptureUntilWaiting());
    EXPECT_EQ(p.host.graphics.palette[1], kDisplayClear);
    EXPECT_EQ(p.host.graphics.palette[2], kDisplaySet);
}

TEST_F(CaptureTest, ScreenDumpButtonCapturesAndExitReturnsToTheMainScreen) {
    const TextPage main_screen = p.host.text;
    const int32_t in_use = HeapInUse(p);
    // The running total is noted as well as the heap in use. Its growth by at least a bitmap's
    // size proves that the command did allocate, so an unchanged use means a release and not a
    // capture that never happened.
    const int32_t allocated = p.devices.heap.malloc_total;
    Script().Wait(10).Press(38, 13).Wait(5).Release();         // Screen Dump
    Script().Wait(kLater).Press(60, 23, 2).Wait(5).Release();  // Exit, with the right button
    // MainLoop goes on waiting after the viewer has been left, so running out of script is the
    // normal end here.
    EXPECT_THROW(MainLoop(p), ScriptExhausted);
    EXPECT_EQ(p.host.video.mode, VideoMode::Text);
    EXPECT_EQ(test::ScreenText(p.host.text), test::ScreenText(main_screen));
    EXPECT_GE(p.devices.heap.malloc_total - allocated, kScreenBitmapBytes);
    EXPECT_EQ(HeapInUse(p), in_use) << "the screen's block released";
}

TEST_F(CaptureTest, SaveWritesTheCalculatorsScreenAndGivesEverythingBack) {
    const calc::ScreenBitmap screen = rig.Calculator().Screen();
    const Bytes expected = BmpFileBytes(kScreenBitmapWidth, kScreenBitmapHeight,
                                        Bytes(screen.begin(), screen.end()));
    // This mask differs from the one the browser gets for pictures, so the check below can tell
    // whether it was restored.
    p.browser.file_mask = "*.92?";
    const int32_t in_use = HeapInUse(p);
    // All three stages are queued beforehand, because Capture doesn't return between them: the
    // viewer's Save, the browser's Save, and the line input that asks for a name when nothing is
    // selected.
    Script().Wait(kLater).Keys("s");                      // Save in the viewer
    Script().Wait(40).Keys("s");                          // Save in the browser, nothing selected
    Script().Wait(40).Keys("shot").Key(kEnter).Wait(20);  // the name
    Capture();
    // A step left in the script would mean that one of the questions never came.
    EXPECT_TRUE(rig.rig.frontend.ScriptDone());
    EXPECT_EQ(*p.host.disk.ReadFile("shot.bmp"), expected);
    EXPECT_EQ(p.browser.file_mask, "*.92?");
    EXPECT_EQ(p.host.video.mode, VideoMode::Text);
    EXPECT_EQ(p.screen.level, 0);
    EXPECT_EQ(HeapInUse(p), in_use);
}

TEST_F(CaptureTest, RequestScreenIsScrThenAckAfterTheData) {
    test::ReplyPeer& peer =
        Answer(CalcHeader(link_command::kAck) + CalcDataPacket(link_command::kData, Pattern()));
    CountedBlock buffer;
    EXPECT_EQ(RequestScreen(p, buffer), kScreenBitmapBytes);
    EXPECT_EQ(p.cable.link_error, 0);
    EXPECT_EQ(Bytes(buffer.bytes().begin(), buffer.bytes().end()), Pattern());
    // The first four bytes are the screen request and the last four the ACK for the data. Nothing
    // else may have been sent.
    EXPECT_EQ(peer.received, (Bytes{0x09, 0x6D, 0, 0, 0x09, 0x56, 0, 0}));
}

// A display whose checksum fails is not acknowledged and asked for again, twice at most; a
// third failure is the error, and nothing is shown.
TEST_F(CaptureTest, ScreenDataWithAWrongChecksumIsAskedForAgainTwiceAtMost) {
    const Bytes scr{0x09, 0x6D, 0, 0}, ack{0x09, 0x56, 0, 0};
    Bytes bad = CalcHeader(link_command::kAck) + CalcDataPacket(link_command::kData, Pattern());
    // The last byte of the packet belongs to the checksum, so the ACK in front and the bitmap
    // itself stay intact.
    bad.back() ^= 0x40;
    const Bytes good = CalcHeader(link_command::kAck) + CalcDataPacket(link_command::kData, Pattern());
    for (const size_t bad_replies : {1, 2, 3}) {
        std::deque<test::ReplyPeer::Reply> replies;
        // A reply falls due once the peer has received 4, 8 or 12 bytes in all, so each further
        // request of four bytes draws the next one. With bad_replies = 2 the order is bad, bad,
        // good.
        for (size_t i = 0; i < 3; ++i) replies.push_back({4 * (i + 1), i < bad_replies ? bad : good});
        test::ReplyPeer* peer = nullptr;
        rig.ConnectPeers([&] {
            auto made = std::make_unique<test::ReplyPeer>(replies);
            peer = made.get();
            return made;
        });
        // Heap use is noted after the peers are connected, so only what the request itself
        // allocates counts.
        const int32_t in_use = HeapInUse(p);
        CountedBlock buffer;
        const bool taken = bad_replies < 3;
        EXPECT_EQ(RequestScreen(p, buffer), taken ? kScreenBitmapBytes : 0) << bad_replies;
        EXPECT_EQ(p.cable.link_error, taken ? link_error::kNone : link_error::kBadChecksum) << bad_replies;
        EXPECT_EQ(Bytes(buffer.bytes().begin(), buffer.bytes().end()), taken ? Pattern() : Bytes{})
            << bad_replies;
        Bytes sent;
        // One, two and three bad replies lead to two, three and three requests. The ACK follows
        // only if the last reply was good; after three failures nothing is acknowledged.
        for (size_t i = 0; i < std::min<size_t>(bad_replies + 1, 3); ++i) sent = sent + scr;
        EXPECT_EQ(peer->received, taken ? sent + ack : sent) << bad_replies;
        // The buffer still holds the bitmap after a successful request, so it must be released
        // before heap use is compared.
        buffer.Release();
        EXPECT_EQ(HeapInUse(p), in_use) << bad_replies;
    }
}

// The virtual TI-92 sends its display with a wrong checksum: twice, and the third request
// shows it; three times, and the command ends with the error in text mode, nothing to save.
TEST_F(CaptureTest, TheViewerShowsOnlyAScreenWhoseChecksumHolds) {
    const calc::ScreenBitmap screen = rig.Calculator().Screen();
    // The count covers the next two displays sent, which leaves the third request with a sound
    // one.
    rig.Calculator().faults().bad_checksums = 2;
    ASSERT_TRUE(CaptureUntilWaiting());
    ASSERT_EQ(p.host.video.mode, VideoMode::Graphics);
    const Bytes bitmap(screen.begin(), screen.end());
    EXPECT_EQ(Set(bitmap, 0, 0), p.host.graphics.At(40, 36) == kSetPixelColour);
    for (int y = 0; y < kScreenBitmapHeight; ++y) {
        for (int x = 0; x < kScreenBitmapWidth; ++x) {
            ASSERT_EQ(p.host.graphics.At(40 + x, 36 + y),
                      Set(bitmap, x, y) ? kSetPixelColour : kClearPixelColour) << x << "," << y;
        }
    }

    // The first rig is still inside its viewer in graphics mode, so the failing transfer needs a
    // program of its own to show that text mode was never left.
    test::CalcRig failing;
    failing.program.config.joke_range = 0;
    DrawMainScreen(failing.program);
    failing.Calculator().faults().bad_checksums = 3;
    const int32_t in_use = HeapInUse(failing.program);
    EXPECT_TRUE(failing.RunUntilWaiting(
        [&] { CaptureScreen(failing.program, [&] { DrawMainScreen(failing.program); }); }));
    EXPECT_EQ(Status(failing.program), " Error : bad checksum");
    EXPECT_EQ(failing.program.host.video.mode, VideoMode::Text);
    EXPECT_EQ(HeapInUse(failing.program), in_use);
}

struct LinkFailure {
    const char* what;
    std::optional<Bytes> reply;  // none: the calculator is silent
    const char* status;
    bool esc = false;  // pressed while the PC waits
};

TEST_F(CaptureTest, LinkErrorsEndTheCommandBeforeGraphicsMode) {
    // None of these replies may open the viewer. In the last case the header promises 3,840 bytes
    // and 100 follow, so the PC waits for the rest until its time-out.
    const LinkFailure cases[] = {
        {"silent", std::nullopt, " Error : time out"},
        {"Esc while waiting", std::nullopt, " Error : ESC pressed", true},
        {"busy", CalcHeader(link_command::kAck, 0x0100), " Error : TI92 not ready"},
        {"not an ACK", CalcHeader(link_command::kCts), " Error : unexpected data"},
        {"not DATA", CalcHeader(link_command::kAck) + CalcDataPacket(link_command::kVar, Pattern()),
         " Error : unexpected data"},
        {"wrong machine id", Bytes{0x88, 0x56, 0, 0}, " Error : unexpected data"},
        {"cut in the data",
         CalcHeader(link_command::kAck) + CalcHeader(link_command::kData, 3840) + Bytes(100, 1),
         " Error : time out"},
    };
    for (const LinkFailure& c : cases) {
        // Sets up the far end anew for each of the two runs below, since a prepared reply is used
        // up by the first. Without a reply the factory returns null, and the PC finds nobody on
        // the line.
        const auto connect = [&] {
            if (c.reply) Answer(*c.reply);
            if (!c.reply) rig.ConnectPeers([] { return nullptr; });
        };
        connect();
        const int32_t in_use = HeapInUse(p);
        if (c.esc) Script().Wait(5).Key(kEsc);
        // The first run has a key to dismiss the error, so the command returns and its clean-up
        // can be checked. The key comes 900 ticks later, to meet the message and not the wait for
        // the calculator.
        Script().Wait(kLater * 3).Key({'q', 0});
        Capture();
        EXPECT_EQ(p.host.video.mode, VideoMode::Text) << c.what;
        EXPECT_TRUE(std::all_of(p.host.graphics.pixels.begin(), p.host.graphics.pixels.end(),
                                [](uint8_t px) { return px == 0; }))
            << c.what;
        EXPECT_EQ(HeapInUse(p), in_use) << c.what;
        // The second run has no such key and stops at the message, which makes the status line
        // readable.
        connect();
        if (c.esc) Script().Wait(5).Key(kEsc);
        EXPECT_TRUE(CaptureUntilWaiting()) << c.what;
        EXPECT_EQ(Status(p), c.status) << c.what;
        EXPECT_EQ(HeapInUse(p), in_use) << c.what;
    }
}

TEST_F(CaptureTest, ARepliedScreenOfAnotherLengthIsRefusedAndAcknowledged) {
    // One byte less and one byte more than 3840 are the closest wrong lengths; 0 is a packet that
    // ends with its header.
    for (const size_t length : {0, 1, 3839, 3841, 4000}) {
        // A packet without data carries no checksum either.
        const Bytes reply =
            CalcHeader(link_command::kAck) +
            (length == 0 ? CalcHeader(link_command::kData)
                         : CalcDataPacket(link_command::kData, Bytes(length, 0x5A)));
        test::ReplyPeer& peer = Answer(reply);
        std::string while_receiving;
        // Eight bytes taken are the ACK and the header of the data packet, so the status is read
        // at the point where the bitmap's bytes begin.
        peer.watch = [&] {
            if (peer.taken == 8) while_receiving = Status(p);
        };
        const int32_t in_use = HeapInUse(p);
        Script().Wait(kLater).Key({'q', 0});
        Capture();
        EXPECT_EQ(p.host.video.mode, VideoMode::Text) << length;
        EXPECT_EQ(HeapInUse(p), in_use) << length;
        // The packet itself is sound and just has the wrong length, so it is acknowledged once and
        // not asked for again.
        EXPECT_EQ(peer.received, (Bytes{0x09, 0x6D, 0, 0, 0x09, 0x56, 0, 0})) << length;
        // The message is 33 characters long, and what may stand behind it is not compared. A
        // packet of length 0 has no data to wait for, so it is left out.
        if (length > 0) {
            EXPECT_EQ(while_receiving.substr(0, 33), " Retrieving TI92 screen bitmap...") << length;
        }
        // This time no key follows, and the command stays at the refusal for the status line to be
        // read.
        Answer(reply);
        EXPECT_TRUE(CaptureUntilWaiting()) << length;
        EXPECT_EQ(Status(p),
                  " Screen refused: " + std::to_string(length) + " bytes received, 3840 expected");
    }
}

}  // namespace
}  // namespace kelmo

namespace kelmo {
namespace {

// The files of a folder by name: "bmp" for the picture's BMP file, "old" for the file that
// stood there before, the contents otherwise.
using Files = std::map<std::string, std::string>;

// Save, past the browser: the name it returned, what the user types after, and what is then
// in the folder that held "work.bmp" (or nothing) before.
struct SaveCase {
    const char* what;
    bool existing;  // an older work.bmp
    bool confirm;   // FILE_OVERWRITE_CONFIRM
    // An empty string stands for Save with nothing selected, which makes the program ask for a
    // name.
    const char* browsed;
    std::vector<const char*> typed;  // lines for the line input ("\x1b": Esc), keys for the box
    Files after;
};

class ViewerSaveTest : public ::testing::Test {
  protected:
    ViewerSaveTest() {
        test::PrepareLists(p);
        DrawMainScreen(p);
    }
    ~ViewerSaveTest() override {
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
    }
    // Queues the answers to the questions in their order, with a pause before each. A text of one
    // character is a key for the question box and gets no Enter, so a file name of one letter
    // can't be given this way; an empty text becomes Enter alone.
    void Type(const std::vector<const char*>& typed) {
        for (const char* line : typed) {
            rig.Wait(20);
            // Esc has to be tested first: its text is one character long too and would otherwise
            // be sent as an ordinary key.
            if (std::string_view(line) == "\x1b") {
                rig.Key(kEsc);
                continue;
            }
            rig.Keys(line);
            if (std::string_view(line).size() != 1) rig.Key(kEnter);
        }
    }
    // Tells a command that still waits for input (true) from one that returned (false). Other
    // exceptions pass through and fail the test.
    template <class Command>
    static bool UntilWaiting(Command command) {
        try {
            command();
        } catch (const ScriptExhausted&) {
            return true;
        }
        return false;
    }
    Files Folder() const {
        Files files;
        for (const auto& e : std::filesystem::directory_iterator(rig.own_dir->path())) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            const std::string bytes = s.str();
            const Bytes bmp = BmpFileBytes(kScreenBitmapWidth, kScreenBitmapHeight, Pattern());
            // A file counts as "bmp" only if it equals the pattern's whole BMP file. With a single
            // byte wrong, its raw contents would appear in the map and fail the comparison.
            files[e.path().filename().string()] =
                bytes == std::string(bmp.begin(), bmp.end()) ? "bmp" : bytes;
        }
        return files;
    }

    // `p` is bound to this program, so `rig` must stay the first of the two.
    test::TestProgram rig;
    Program& p = rig.program;
};

TEST_F(ViewerSaveTest, NamesFromTheBrowserOrAskedForAndTheOverwriteQuestion) {
    const Files none;
    // The name from the browser is cut at its first dot, then to 8 characters, and put in lower
    // case: My.Pic.92p gives my.bmp and screenshots gives screensh.bmp. For ".." nothing is left
    // in front of the dot, and nothing is saved or asked.
    const SaveCase cases[] = {
        {"a folder WORK", false, true, "WORK", {}, {{"work.bmp", "bmp"}}},
        {"the name before its first dot", false, true, "My.Pic.92p", {}, {{"my.bmp", "bmp"}}},
        {"a long name keeps 8 characters",
         false,
         true,
         "screenshots",
         {},
         {{"screensh.bmp", "bmp"}}},
        {"the parent folder has no name", false, true, "..", {}, none},
        {"nothing selected asks", false, true, "", {"Shot"}, {{"shot.bmp", "bmp"}}},
        {"trailing blanks go", false, true, "", {"ab  "}, {{"ab.bmp", "bmp"}}},
        {"an empty answer saves nothing", false, true, "", {""}, none},
        {"blanks are an empty answer", false, true, "", {"   "}, none},
        {"Esc saves nothing", false, true, "", {"\x1b"}, none},
        {"Overwrite", true, true, "work", {"o"}, {{"work.bmp", "bmp"}}},
        {"Skip", true, true, "work", {"s"}, {{"work.bmp", "old"}}},
        {"Rename asks although the browser named it",
         true,
         true,
         "work",
         {"r", "other"},
         {{"work.bmp", "old"}, {"other.bmp", "bmp"}}},
        {"Rename onto the same name asks again",
         true,
         true,
         "",
         {"work", "r", "work", "o"},
         {{"work.bmp", "bmp"}}},
        {"Rename then Esc", true, true, "work", {"r", "\x1b"}, {{"work.bmp", "old"}}},
        {"confirmation off replaces", true, false, "work", {}, {{"work.bmp", "bmp"}}},
    };
    for (const SaveCase& c : cases) {
        // The folder outlives the cases, so files of the case before must go; otherwise they would
        // turn up in the result or bring an overwrite question.
        for (const auto& e : std::filesystem::directory_iterator(rig.own_dir->path()))
            std::filesystem::remove(e.path());
        if (c.existing) std::ofstream(*rig.own_dir / "work.bmp") << "old";
        p.config.file_overwrite_confirm = c.confirm;
        // SaveUnderChosenName returns after the last question, so the answers must be queued
        // before the call.
        Type(c.typed);
        SaveUnderChosenName(p, Pattern(), c.browsed);
        EXPECT_EQ(Folder(), c.after) << c.what;
        EXPECT_TRUE(rig.frontend.ScriptDone()) << c.what << ": asked less than expected";
        EXPECT_EQ(p.screen.level, 0) << c.what;
    }
}

TEST_F(ViewerSaveTest, TheQuestionsAsTheyAppear) {
    // With an empty script the call stops at its first question, and that window is what the
    // stored screen is compared with.
    EXPECT_TRUE(UntilWaiting([&] { SaveUnderChosenName(p, Pattern(), ""); }));
    test::ExpectScreen(p.host.text, "capture_name_input");
    // The exception has left the name window open. It is closed by hand so that the overwrite
    // question appears over the main screen alone.
    CloseWindow(p);
    std::ofstream(*rig.own_dir / "work.bmp") << "old";
    EXPECT_TRUE(UntilWaiting([&] { SaveUnderChosenName(p, Pattern(), "WORK"); }));
    test::ExpectScreen(p.host.text, "capture_overwrite_question");
}

// A file that another program writes between the question and the write is asked about then.
TEST_F(ViewerSaveTest, AFileMadeDuringTheWriteIsAskedAbout) {
    const std::string folder = rig.own_dir->path().string();
    // The probe runs when the program writes, after the name has been found free, and puts a file
    // there at that moment. Its result 0 lets the write go on. Once the file exists the probe
    // leaves it alone, so an overwritten file isn't turned back.
    p.host.disk.SetWriteProbe([folder](size_t) {
        if (!std::filesystem::exists(folder + "/late.bmp")) {
            std::ofstream(folder + "/late.bmp") << "theirs";
        }
        return 0;
    });
    // Skip leaves the other program's file as it is.
    Type({"s"});
    SaveUnderChosenName(p, Pattern(), "late");
    EXPECT_EQ(Folder(), (Files{{"late.bmp", "theirs"}}));
    // With the file gone, the second save finds the name free and runs into the same clash, this
    // time answered with Overwrite.
    std::filesystem::remove(*rig.own_dir / "late.bmp");
    Type({"o"});
    SaveUnderChosenName(p, Pattern(), "late");
    EXPECT_EQ(Folder(), (Files{{"late.bmp", "bmp"}}));
    EXPECT_TRUE(rig.frontend.ScriptDone());
    EXPECT_EQ(p.screen.level, 0);
}

TEST_F(ViewerSaveTest, AFileThatCannotBeWrittenSaysWhyAndCountsAsNotSaved) {
    // A folder of that name makes the write fail. No answer is queued, so the call stops where the
    // message waits for the user.
    std::filesystem::create_directory(*rig.own_dir / "shot.bmp");
    EXPECT_TRUE(UntilWaiting([&] { SaveUnderChosenName(p, Pattern(), "shot"); }));
    EXPECT_EQ(Status(p), " shot.bmp not saved: Is a directory");
    EXPECT_TRUE(std::filesystem::is_empty(*rig.own_dir / "shot.bmp"));
}

}  // namespace
}  // namespace kelmo

namespace kelmo {
namespace {

// Save through the file browser, in the program's own folder, which holds a folder WORK.
class BrowseSaveTest : public ViewerSaveTest {
  protected:
    // The folder must exist before the browser reads the directory, as the scripts click on its
    // line.
    BrowseSaveTest() { std::filesystem::create_directory(*rig.own_dir / "WORK"); }
    // Folder() lists directories too, so WORK is taken out to leave the files that a save can
    // make.
    Files FilesBesideWork() {
        Files files = Folder();
        files.erase("WORK");
        return files;
    }
};

struct BrowseCase {
    const char* what;
    std::function<void(test::TestProgram&)> script;
    Files after;
};

TEST_F(BrowseSaveTest, TheBrowsersAnswerLeadsToTheFile) {
    // The click at cell (25, 6) selects WORK in the browser's list, and its name becomes that of
    // the file. With nothing selected, the same Save key leads to the question for a name.
    const BrowseCase cases[] = {
        {"the folder WORK selected, then Save",
         [](test::TestProgram& r) { r.Wait(20).Click(25, 6).Wait(20).Keys("s"); },
         {{"work.bmp", "bmp"}}},
        {"Save with nothing selected asks",
         [](test::TestProgram& r) { r.Wait(20).Keys("s").Wait(40).Keys("shot").Key(kEnter); },
         {{"shot.bmp", "bmp"}}},
        {"Save with nothing selected, then Esc",
         [](test::TestProgram& r) { r.Wait(20).Keys("s").Wait(40).Key(kEsc); },
         {}},
        {"Exit", [](test::TestProgram& r) { r.Wait(20).Keys("x"); }, {}},
        {"Esc", [](test::TestProgram& r) { r.Wait(20).Key(kEsc); }, {}},
    };
    for (const BrowseCase& c : cases) {
        // FilesBesideWork returns a map of its own, so files can be removed while the loop runs
        // over it.
        for (const auto& [name, contents] : FilesBesideWork())
            std::filesystem::remove(*rig.own_dir / name);
        c.script(rig);
        SaveScreenBitmap(p, Pattern());
        EXPECT_EQ(FilesBesideWork(), c.after) << c.what;
        EXPECT_TRUE(rig.frontend.ScriptDone()) << c.what;
    }
}

TEST_F(BrowseSaveTest, TheMaskIsBmpWhileTheBrowserRunsAndComesBackCutTo12) {
    // Twelve characters are kept: ABCDEFGH.92? has exactly 12 and stays whole, while ABCDEFGHI.92?
    // has 13 and loses its question mark.
    const struct {
        std::string before, after;
    } cases[] = {
        {"*.92?", "*.92?"},
        {"ABCDEFGH.92?", "ABCDEFGH.92?"},
        {"ABCDEFGHI.92?", "ABCDEFGHI.92"},
        {"*.*", "*.*"},
    };
    p.config.file_overwrite_confirm = false;  // each Save writes work.bmp again
    for (const auto& c : cases) {
        p.browser.file_mask = c.before;
        // No input is queued, so the call stops inside the browser, where the mask it works with
        // can be read.
        EXPECT_TRUE(UntilWaiting([&] { SaveScreenBitmap(p, Pattern()); }));
        EXPECT_EQ(p.browser.file_mask, "*.BMP") << c.before;
        // The interrupted call has left the browser's window open and its own mask in place; both
        // are put right before the next call.
        CloseWindow(p);
        p.browser.file_mask = c.before;
        rig.Wait(20).Keys("x");
        SaveScreenBitmap(p, Pattern());
        EXPECT_EQ(p.browser.file_mask, c.after) << "after Exit";
        // Exit may have given the mask back shortened, so the full one is set again for the check
        // after Save.
        p.browser.file_mask = c.before;
        rig.Wait(20).Click(25, 6).Wait(20).Keys("s");
        SaveScreenBitmap(p, Pattern());
        EXPECT_EQ(p.browser.file_mask, c.after) << "after Save";
    }
}

}  // namespace
}  // namespace kelmo

namespace kelmo {
namespace {

TEST(ShownScreenTest, ATi89ShowsTheTopLeft160By100AndTheOthersTheWholeBitmap) {
    std::vector<uint8_t> bitmap(kScreenBitmapBytes);
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<uint8_t>(i * 7 + i / 30);
    for (const CalcModel model : kAllModels) {
        const ShownScreen shown = ShownPart(bitmap, model);
        // The two TI-89 models show a part of the bitmap, and the loop holds the other models to
        // the whole of it, byte for byte.
        const bool small = model == CalcModel::Ti89 || model == CalcModel::Ti89Titanium;
        EXPECT_EQ(shown.width, small ? 160 : 240);
        EXPECT_EQ(shown.height, small ? 100 : 128);
        // The rows are packed without a gap: 160 / 8 * 100 = 2000 bytes for the small screen and
        // 240 / 8 * 128 = 3840 for the others.
        ASSERT_EQ(shown.bytes.size(), shown.width / 8u * shown.height);
        if (!small) {
            EXPECT_EQ(shown.bytes, bitmap);
            continue;
        }
        // The first, a middle and the last row are sampled at their first and last byte. Rows are
        // 20 bytes long in the part and 30 in the bitmap: for y = 57 and x = 19, byte 1159 must
        // equal byte 1729.
        for (size_t y : {size_t{0}, size_t{57}, size_t{99}}) {
            for (size_t x : {size_t{0}, size_t{19}}) {
                EXPECT_EQ(shown.bytes[y * 20 + x], bitmap[y * 30 + x]) << y << " " << x;
            }
        }
    }
}

}  // namespace
}  // namespace kelmo
