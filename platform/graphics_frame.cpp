/*
 * Builds the palette that a mode set loads and changes a frame's pixels and colours. The palette
 * is put together once, on the first request, and frames copy it, so port writes to a frame leave
 * the standard one alone. DacOut keeps its place between calls in the frame's dac member, so the
 * order of port writes matters. DrawText stores colour numbers and leaves the palette alone.
 */
#include "platform/graphics_frame.h"

namespace kelmo {
namespace {

// The 24-step hue ring of the VGA's default palette, from blue round through red and green,
// built from five levels of one component, lowest first.
void AppendHueRing(Palette& p, int& n, const std::array<uint8_t, 5>& lv) {
    const uint8_t lo = lv[0], hi = lv[4];
    auto put = [&](uint8_t r, uint8_t g, uint8_t b) { p[n++] = Rgb6{r, g, b}; };
    // Each run stops one step short of the corner that opens the next, so no corner comes twice:
    // with levels 0, 16, 31, 47, 63 this run has red 0 to 47 and the next starts at 63.
    for (int i = 0; i < 4; ++i) put(lv[i], lo, hi);       // blue -> magenta
    for (int i = 4; i > 0; --i) put(hi, lo, lv[i]);       // magenta -> red
    for (int i = 0; i < 4; ++i) put(hi, lv[i], lo);       // red -> yellow
    for (int i = 4; i > 0; --i) put(lv[i], hi, lo);       // yellow -> green
    for (int i = 0; i < 4; ++i) put(lo, hi, lv[i]);       // green -> cyan
    for (int i = 4; i > 0; --i) put(lo, lv[i], hi);       // cyan -> blue
}

Palette BuildStandardPalette() {
    Palette p{};
    constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    int n = 0;
    for (const auto& c : kEga) p[n++] = Rgb6{c[0], c[1], c[2]};
    constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (uint8_t g : kGreys) p[n++] = Rgb6{g, g, g};
    constexpr std::array<std::array<uint8_t, 5>, 9> kRings = {{
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // bright
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // dim
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},  // dark
    }};
    // 16 EGA colours, 16 greys and 9 rings of 24 fill 248 entries; n carries the position along.
    for (const auto& ring : kRings) AppendHueRing(p, n, ring);
    return p;  // the last 8 entries stay black
}

}  // namespace

const Palette& StandardVgaPalette() noexcept {
    static const Palette palette = BuildStandardPalette();
    return palette;
}

void GraphicsFrame::DacOut(uint16_t port, uint8_t value) noexcept {
    if (port == kDacWriteIndexPort) {
        // Going back to red keeps a triple that was cut short from shifting the next ones.
        dac = {value, 0};
        return;
    }
    if (port != kDacDataPort) return;
    Rgb6& entry = palette[dac.index];
    const auto component = static_cast<uint8_t>(value & 0x3F);
    if (dac.component == 0) entry.r = component;
    if (dac.component == 1) entry.g = component;
    if (dac.component == 2) entry.b = component;
    if (++dac.component == 3) {
        dac.component = 0;
        // The 8-bit index wraps from 255 to 0, so it stays inside the palette.
        ++dac.index;
    }
}

void GraphicsFrame::DrawText(int x, int y, std::string_view text, uint8_t colour) {
    for (char c : text) {
        const auto& glyph = FontGlyph(static_cast<uint8_t>(c));
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                const int px = x + col, py = y + row;
                // Clipping by pixel keeps the visible part of a glyph that crosses an edge; text
                // past the right edge does not wrap.
                if (px < 0 || py < 0 || px >= kFrameWidth || py >= kFrameHeight) continue;
                if (glyph[row] & (0x80 >> col)) At(px, py) = colour;
            }
        }
        x += 8;
    }
}

}  // namespace kelmo
