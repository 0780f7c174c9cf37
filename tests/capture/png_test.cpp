#include "capture/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include "calc/demo_memory.h"
#include "calc/screen.h"
#include "capture/bmp.h"
#include "capture/screen_capture.h"

namespace kelmo {
namespace {

// The grey level of each pixel as libpng's reader sees the file; empty when it refuses it.
std::vector<uint8_t> GreyLevels(const std::vector<uint8_t>& file, png_uint_32& width,
                                png_uint_32& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> levels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, levels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return levels;
}

// The same pixels as the BMP file: a set bit white, the rows from the top.
TEST(PngFile, HoldsTheScreensPixelsAsTheBmpDoes) {
    const calc::ScreenBitmap drawn = calc::DrawScreen(calc::DemoMemory());
    std::vector<uint8_t> screen(drawn.begin(), drawn.end());
    screen[0] = 0x80;  // the top left pixel white, its right neighbour black
    screen.back() = 0x01;
    const auto file = PngFileBytes(kScreenBitmapWidth, kScreenBitmapHeight, screen);
    ASSERT_TRUE(file);
    png_uint_32 width = 0, height = 0;
    const std::vector<uint8_t> levels = GreyLevels(*file, width, height);
    ASSERT_EQ(width, kScreenBitmapWidth);
    ASSERT_EQ(height, kScreenBitmapHeight);
    const std::vector<uint8_t> bmp = BmpFileBytes(kScreenBitmapWidth, kScreenBitmapHeight, screen);
    constexpr size_t kBmpRow = kScreenBitmapWidth / 8 + 2;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t stored = kBmpHeaderBytes + (height - 1 - y) * kBmpRow + x / 8;
            const bool white = (bmp[stored] >> (7 - x % 8)) & 1;
            ASSERT_EQ(levels[y * width + x], white ? 255 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(levels[0], 255);
    EXPECT_EQ(levels[1], 0);
    EXPECT_LT(file->size(), 4158u);  // smaller than the BMP
}

}  // namespace
}  // namespace kelmo
