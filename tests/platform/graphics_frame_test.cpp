#include "platform/graphics_frame.h"

#include <gtest/gtest.h>

namespace kelmo {
namespace {

TEST(VgaPalette, LandmarkEntries) {
    const Palette& p = StandardVgaPalette();
    EXPECT_EQ(p[0], (Rgb6{0, 0, 0}));
    EXPECT_EQ(p[1], (Rgb6{0, 0, 42}));
    EXPECT_EQ(p[6], (Rgb6{42, 21, 0}));  // brown, not dark yellow
    EXPECT_EQ(p[15], (Rgb6{63, 63, 63}));
    EXPECT_EQ(p[16], (Rgb6{0, 0, 0}));
    EXPECT_EQ(p[31], (Rgb6{63, 63, 63}));
    EXPECT_EQ(p[32], (Rgb6{0, 0, 63}));   // the hue ring starts at blue
    EXPECT_EQ(p[40], (Rgb6{63, 0, 0}));   // red
    EXPECT_EQ(p[44], (Rgb6{63, 63, 0}));  // yellow
    EXPECT_EQ(p[48], (Rgb6{0, 63, 0}));   // green
    EXPECT_EQ(p[52], (Rgb6{0, 63, 63}));  // cyan
    EXPECT_EQ(p[55], (Rgb6{0, 16, 63}));
    EXPECT_EQ(p[56], (Rgb6{31, 31, 63}));
    EXPECT_EQ(p[104], (Rgb6{0, 0, 28}));
    EXPECT_EQ(p[176], (Rgb6{0, 0, 16}));
    EXPECT_EQ(p[247], (Rgb6{11, 12, 16}));
    EXPECT_EQ(p[248], (Rgb6{0, 0, 0}));
}

TEST(GraphicsFrame, TextSetsOnlyGlyphPixelsAndClipsAtTheEdge) {
    GraphicsFrame f;
    f.pixels.fill(9);
    f.DrawText(316, 196, "AA", 14);  // mostly off the frame: must not write outside it
    int lit = 0;
    for (uint8_t px : f.pixels) lit += px == 14;
    EXPECT_GT(lit, 0);
    for (int y = 0; y < 196; ++y) EXPECT_EQ(f.At(316, y), 9);
    f.Reset();
    EXPECT_EQ(f.At(0, 0), 0);
}

}  // namespace
}  // namespace kelmo
