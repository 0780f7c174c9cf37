#include "capture/bmp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/demo_memory.h"
#include "calc/screen.h"
#include "capture/screen_capture.h"
#include "formats/bytes.h"
#include "platform/disk.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

using Bytes = std::vector<uint8_t>;

// The virtual TI-92's screen over its demo memory, with a frame round it so that the first and
// last rows and columns are set: a picture whose rows all differ.
Bytes KnownScreen() {
    const calc::ScreenBitmap drawn = calc::DrawScreen(calc::DemoMemory());
    Bytes screen(drawn.begin(), drawn.end());
    constexpr int kRowBytes = kScreenBitmapWidth / 8;
    for (int x = 0; x < kRowBytes; ++x) screen[x] = screen[127 * kRowBytes + x] = 0xFF;
    for (int y = 0; y < kScreenBitmapHeight; ++y) {
        screen[y * kRowBytes] |= 0x80;
        screen[y * kRowBytes + kRowBytes - 1] |= 0x01;
    }
    screen[127 * kRowBytes] = 0x0F;  // the bottom row tells itself from the top row
    return screen;
}

TEST(BmpFile, HeaderFieldsAndRowsFromTheBottomWithTwoZeroBytesEach) {
    const Bytes screen = KnownScreen();
    const Bytes file = BmpFileBytes(kScreenBitmapWidth, kScreenBitmapHeight, screen);
    ASSERT_EQ(file.size(), 4158u);
    const Bytes header(file.begin(), file.begin() + 62);
    const Bytes expected_header = {
        'B',  'M',  0x3E, 0x10, 0,   0,            // 4,158 bytes
        0,    0,    0,    0,    62,  0,   0,   0,  // reserved, pixels at 62
        40,   0,    0,    0,                       // information header
        240,  0,    0,    0,    128, 0,   0,   0,  // width, height (bottom-up)
        1,    0,    1,    0,    0,   0,   0,   0,  // planes, bits per pixel, no compression
        0x00, 0x10, 0,    0,                       // 4,096 bytes of pixels
        0,    0,    0,    0,    0,   0,   0,   0,  // resolutions
        2,    0,    0,    0,    0,   0,   0,   0,  // colours used, important colours
        0,    0,    0,    0,    255, 255, 255, 0};
    EXPECT_EQ(header, expected_header);
    EXPECT_EQ(ReadU32(file, 2), file.size());
    for (int stored = 0; stored < kScreenBitmapHeight; ++stored) {
        const size_t at = 62 + static_cast<size_t>(stored) * 32;
        const int row = kScreenBitmapHeight - 1 - stored;
        const Bytes got(file.begin() + at, file.begin() + at + 32);
        Bytes want(screen.begin() + row * 30, screen.begin() + row * 30 + 30);
        want.insert(want.end(), {0, 0});
        ASSERT_EQ(got, want) << "stored row " << stored << " is picture row " << row;
    }
}

// What a reader that knows only the file format sees: white where the calculator's pixel is
// set, black where it is clear, row by row from the top.
std::string ReaderView(const Bytes& screen) {
    std::ostringstream out;
    out << "size 4158 file 4158 width 240 height 128\n";
    for (int y = 0; y < kScreenBitmapHeight; ++y) {
        for (int x = 0; x < kScreenBitmapWidth; ++x) {
            const bool set = screen[static_cast<size_t>(y * 30 + x / 8)] & (0x80 >> (x % 8));
            out << (x ? " " : "") << (set ? "ffffff" : "000000");
        }
        out << "\n";
    }
    return out.str();
}

TEST(BmpFile, WrittenFileReadsBackInAnIndependentReaderWithTheSamePixels) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    test::TempDir dir;
    Disk disk(dir.path().string());
    std::ofstream(dir / "shot.bmp") << "an older file of the same name";
    const Bytes screen = KnownScreen();
    ASSERT_TRUE(WriteBmpFile(disk, kScreenBitmapWidth, kScreenBitmapHeight, screen, "shot.bmp",
                             Replace::Allowed));
    const std::string shown = test::ShellOutput("python3 " KELMO_TESTS_DIR "/capture/read_bmp.py " +
                                                dir / "shot.bmp" + " 2>&1");
    EXPECT_TRUE(shown == ReaderView(screen)) << shown.substr(0, 400);
}

TEST(BmpFile, AFullDiskSaysSoAndLeavesTheOlderFileWhole) {
    test::TempDir dir;
    Disk disk(dir.path().string());
    std::ofstream(dir / "shot.bmp") << "older";
    disk.SetWriteProbe([](size_t) { return ENOSPC; });
    const Bytes screen(kScreenBitmapBytes, 0);
    const WriteResult written = WriteBmpFile(disk, kScreenBitmapWidth, kScreenBitmapHeight, screen,
                                             "shot.bmp", Replace::Allowed);
    EXPECT_EQ(written.Reason(), "No space left on device");
    EXPECT_EQ(*disk.ReadFile("shot.bmp"), (Bytes{'o', 'l', 'd', 'e', 'r'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace kelmo
