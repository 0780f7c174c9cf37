/*
 * Turns a frame of palette indices into terminal output in one of three forms, keeping no state
 * between calls. GraphicsArea settles how many cells the picture covers. BrailleGrid then samples
 * eight pixels for each cell and lets BrailleCell reduce them to one glyph and two colours, while
 * SixelImage and KittyImage return complete escape sequences. All three take their colours through
 * ColourOf, and all expect the pixels row by row, kFrameWidth to a row.
 */
#include "platform/terminal/graphics_output.h"

#include <sixel.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace kelmo {
namespace {

struct Rgb8 {
    int r = 0, g = 0, b = 0;
};

Rgb8 ColourOf(const Palette& palette, uint8_t index) {
    const Rgb6& c = palette[index];
    return {Widen6(c.r), Widen6(c.g), Widen6(c.b)};
}

// The weights add up to 1000 and the sum is not divided, so results run from 0 to 255000 and serve
// only for comparison.
int Luminance(Rgb8 c) {
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

uint32_t TerminalColour(Rgb8 c, bool truecolor) {
    if (truecolor) {
        return Rgb24(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                     static_cast<uint8_t>(c.b));
    }
    // Rounds a component to the nearest of six steps: 128 gives (640 + 127) / 255 = 3.
    auto level = [](int v) { return static_cast<uint32_t>((v * 5 + 127) / 255); };
    // The 6 x 6 x 6 colour cube of the 256-colour palette starts at entry 16, so white becomes 16
    // + 180 + 30 + 5 = 231.
    return 16 + 36 * level(c.r) + 6 * level(c.g) + level(c.b);
}

Rgb8 Average(const std::vector<Rgb8>& colours) {
    Rgb8 sum;
    for (const Rgb8& c : colours) sum.r += c.r, sum.g += c.g, sum.b += c.b;
    const int n = std::max<int>(1, static_cast<int>(colours.size()));
    return {sum.r / n, sum.g / n, sum.b / n};
}

// Braille dot bits by dot column and row within a cell.
constexpr uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
constexpr std::string_view kAsciiShades = " .,:;+*#@";  // by the number of dots set

Rgb8 Inverted(Rgb8 c) {
    return {255 - c.r, 255 - c.g, 255 - c.b};
}

// The pointer's cell has its colours inverted, as the text page's pointer cell has.
TermCell BrailleCell(const std::array<Rgb8, 8>& dots, bool utf8, bool truecolor, bool pointer) {
    int lo = Luminance(dots[0]), hi = lo;
    for (const Rgb8& c : dots) lo = std::min(lo, Luminance(c)), hi = std::max(hi, Luminance(c));
    std::vector<Rgb8> bright, dark;
    uint8_t bits = 0;
    // The midpoint between darkest and brightest splits the dots. Since the darkest never exceeds
    // it, the dark group always has a member; the bright group is empty only when all eight are
    // equally bright, and the foreground then falls back to the background.
    const int threshold = lo + (hi - lo) / 2;
    for (int i = 0; i < 8; ++i) {
        const bool set = hi != lo && Luminance(dots[i]) > threshold;
        (set ? bright : dark).push_back(dots[i]);
        // Dots are numbered row by row, two to a row, so i / 2 is the dot row and i % 2 the dot
        // column. BrailleGrid fills its array in the same order.
        if (set) bits = static_cast<uint8_t>(bits | kDotBit[i / 2][i % 2]);
    }
    Rgb8 bg = Average(dark);
    Rgb8 fg = bright.empty() ? bg : Average(bright);
    if (pointer) fg = Inverted(fg), bg = Inverted(bg);
    const int count = static_cast<int>(bright.size());
    // The Unicode braille block starts at U+2800 and its low eight bits are the dot pattern. The
    // ASCII form keeps only how many dots are set, not where they are.
    const char32_t glyph = utf8 ? char32_t{0x2800} + bits : char32_t(kAsciiShades[count]);
    return {glyph, TerminalColour(fg, truecolor), TerminalColour(bg, truecolor)};
}

// The write callback for libsixel: priv is the string given to sixel_output_new, which must
// outlive the output object.
int AppendSixel(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
    return size;
}

std::vector<uint8_t> Scaled(std::span<const uint8_t> pixels, int width, int height) {
    std::vector<uint8_t> out(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        const int sy = y * kFrameHeight / height;
        for (int x = 0; x < width; ++x) {
            out[static_cast<size_t>(y * width + x)] =
                pixels[static_cast<size_t>(sy * kFrameWidth + x * kFrameWidth / width)];
        }
    }
    return out;
}

void AppendBase64(std::string& out, const uint8_t* data, size_t n) {
    constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t b0 = data[i], b1 = i + 1 < n ? data[i + 1] : 0,
                       b2 = i + 2 < n ? data[i + 2] : 0;
        // Three bytes become four digits of six bits. Bytes past the end count as zero and their
        // digits become '=': the single byte 0x4D gives "TQ==".
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < n ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < n ? kDigits[v & 63] : '=';
    }
}

// The RGB bytes deflated in the zlib format, as kitty's o=z reads them; empty if zlib fails.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
    // compress takes the room available in size and puts the length actually written there, so the
    // buffer starts at the worst case and is cut down afterwards.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace

uint8_t Widen6(uint8_t component) noexcept {
    // Adding 31 rounds to nearest: 32 gives 8191 / 63 = 130, and 63 gives exactly 255. Values
    // above 63 are held at 63 so that the result fits a byte.
    return static_cast<uint8_t>((std::min<int>(component, 63) * 255 + 31) / 63);
}

CellArea GraphicsArea(PixelProtocol protocol, int columns, int rows) {
    if (protocol != PixelProtocol::Braille) {
        // A sixel image that reached the last row would scroll the screen.
        const int usable_rows = protocol == PixelProtocol::Sixel ? rows - 1 : rows;
        return {80, std::min(25, usable_rows)};
    }
    constexpr int kFullColumns = kFrameWidth / 2, kFullRows = kFrameHeight / 4;
    if (columns >= kFullColumns && rows >= kFullRows) return {kFullColumns, kFullRows};
    // Scaled to fit, keeping the frame's shape: a braille cell is two dots wide, four high.
    const int by_width_rows = columns * kFullRows / kFullColumns;
    if (by_width_rows <= rows) return {columns, std::max(1, by_width_rows)};
    return {std::max(1, rows * kFullColumns / kFullRows), rows};
}

CellGrid BrailleGrid(std::span<const uint8_t> pixels, const Palette& palette, CellArea area,
                     std::optional<MouseReport> pointer, bool utf8, bool truecolor) {
    CellGrid grid(area.columns, area.rows);
    const int dots_across = area.columns * 2, dots_down = area.rows * 4;
    // The driver's x runs 0..639 in this mode, two units a pixel.
    const int pointer_column = pointer ? pointer->x / 2 * area.columns / kFrameWidth : -1;
    const int pointer_row = pointer ? pointer->y * area.rows / kFrameHeight : -1;
    for (int row = 0; row < area.rows; ++row) {
        for (int column = 0; column < area.columns; ++column) {
            std::array<Rgb8, 8> dots;
            for (int i = 0; i < 8; ++i) {
                // At 160 columns each dot is one pixel; at 80 columns there are 160 dots across,
                // so every second pixel is skipped.
                const int x = (column * 2 + i % 2) * kFrameWidth / dots_across;
                const int y = (row * 4 + i / 2) * kFrameHeight / dots_down;
                dots[i] = ColourOf(palette, pixels[static_cast<size_t>(y * kFrameWidth + x)]);
            }
            const bool under_pointer = column == pointer_column && row == pointer_row;
            grid.At(column, row) = BrailleCell(dots, utf8, truecolor, under_pointer);
        }
    }
    return grid;
}

std::string SixelImage(std::span<const uint8_t> pixels, const Palette& palette, int width,
                       int height) {
    std::string out;
    std::vector<uint8_t> scaled = Scaled(pixels, width, height);
    std::array<unsigned char, 256 * 3> colours{};
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = ColourOf(palette, static_cast<uint8_t>(i));
        colours[i * 3] = static_cast<unsigned char>(c.r);
        colours[i * 3 + 1] = static_cast<unsigned char>(c.g);
        colours[i * 3 + 2] = static_cast<unsigned char>(c.b);
    }
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    // Both handles start as null and the second is made only if the first succeeded, so the
    // cleanup below releases just what exists. If either fails, the result is the empty string.
    if (SIXEL_SUCCEEDED(sixel_output_new(&output, AppendSixel, &out, nullptr)) &&
        SIXEL_SUCCEEDED(sixel_dither_new(&dither, 256, nullptr))) {
        sixel_dither_set_palette(dither, colours.data());
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        sixel_encode(scaled.data(), width, height, 8, dither, output);
    }
    if (dither) sixel_dither_unref(dither);
    if (output) sixel_output_unref(output);
    return out;
}

std::string KittyImage(std::span<const uint8_t> pixels, const Palette& palette, CellArea area) {
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint8_t index : pixels) {
        const Rgb8 c = ColourOf(palette, index);
        rgb.insert(rgb.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                               static_cast<uint8_t>(c.b)});
    }
    // The frame is a few colours in runs: deflated it is some 2 % of its size.
    const std::vector<uint8_t> deflated = Deflated(rgb);
    // When deflating fails the plain RGB bytes are sent instead, and the o=z key below must be
    // left out to match.
    const std::vector<uint8_t>& data = deflated.empty() ? rgb : deflated;
    std::string payload;
    AppendBase64(payload, data.data(), data.size());
    // The kitty protocol allows at most 4096 bytes of payload a chunk, and a multiple of four for
    // all but the last, so no base64 group is split.
    constexpr size_t kChunk = 4096;
    std::string out = "\x1b[H";
    for (size_t at = 0; at < payload.size(); at += kChunk) {
        out += "\x1b_G";
        if (at == 0) {
            // Only the first chunk carries the image's keys. The fixed image and placement numbers
            // make a new frame replace the old one, q=2 silences the terminal's replies, and C=1
            // keeps the cursor still. The size is stated as 320 x 200, so the pixels must amount
            // to exactly that.
            out += std::string("a=T,f=24,") + (deflated.empty() ? "" : "o=z,") +
                   "s=320,v=200,i=1,p=1,q=2,C=1,c=" + std::to_string(area.columns) +
                   ",r=" + std::to_string(area.rows) + ",";
        }
        // m=1 announces a further chunk. A payload of exactly 4096 digits goes out as one chunk
        // with m=0.
        out += at + kChunk < payload.size() ? "m=1;" : "m=0;";
        out.append(payload, at, kChunk);
        out += "\x1b\\";
    }
    return out;
}

}  // namespace kelmo
