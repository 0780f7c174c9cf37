#include "platform/terminal/screen_writer.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace kelmo {
namespace {

// The 16 colours of the VGA text mode, in BIOS order.
constexpr std::array<uint32_t, 16> kVgaColours = {
    Rgb24(0x00, 0x00, 0x00), Rgb24(0x00, 0x00, 0xAA), Rgb24(0x00, 0xAA, 0x00),
    Rgb24(0x00, 0xAA, 0xAA), Rgb24(0xAA, 0x00, 0x00), Rgb24(0xAA, 0x00, 0xAA),
    Rgb24(0xAA, 0x55, 0x00), Rgb24(0xAA, 0xAA, 0xAA), Rgb24(0x55, 0x55, 0x55),
    Rgb24(0x55, 0x55, 0xFF), Rgb24(0x55, 0xFF, 0x55), Rgb24(0x55, 0xFF, 0xFF),
    Rgb24(0xFF, 0x55, 0x55), Rgb24(0xFF, 0x55, 0xFF), Rgb24(0xFF, 0xFF, 0x55),
    Rgb24(0xFF, 0xFF, 0xFF),
};

// The mouse driver's default text pointer: screen mask 77FFh, cursor mask 7700h. The character
// stays; the attribute loses its bright and blink bits and is then inverted.
constexpr uint8_t kPointerAnd = 0x77, kPointerXor = 0x77;

uint8_t PointerAttribute(uint8_t attr) {
    return static_cast<uint8_t>((attr & kPointerAnd) ^ kPointerXor);
}

std::u32string Widened(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

CellGrid NoticeGrid(TerminalSize size, bool utf8) {
    CellGrid grid(std::max(1, size.columns), std::max(1, size.rows));
    const std::u32string times = utf8 ? U" \u00D7 " : U" x ";
    const std::u32string lines[] = {
        U"kelmo needs a terminal of at least 80" + times + U"25;",
        U"this one is " + Widened(std::to_string(size.columns)) + times +
            Widened(std::to_string(size.rows)) + U". Please enlarge it.",
    };
    for (int row = 0; row < 2 && row < grid.rows; ++row) {
        const int length = std::min(grid.columns, static_cast<int>(lines[row].size()));
        for (int column = 0; column < length; ++column) {
            grid.At(column, row).glyph = lines[row][static_cast<size_t>(column)];
        }
    }
    return grid;
}

// A cell of the page as the terminal shows it.
TermCell PageCell(const VideoCell& cell, bool under_pointer, const TerminalTraits& traits) {
    const uint8_t attr = under_pointer ? PointerAttribute(cell.attr) : cell.attr;
    return {traits.utf8 ? CellGlyph(cell) : char32_t(Cp437ToAscii(cell.ch)),
            TextColour(attr & 0x0F, traits.truecolor), TextColour(attr >> 4, traits.truecolor),
            traits.utf8 && IsLatinCombiningMark(cell.mark) ? cell.mark : char32_t{0}};
}

}  // namespace

uint32_t TextColour(uint8_t nibble, bool truecolor) noexcept {
    nibble &= 0x0F;
    if (truecolor) return kVgaColours[nibble];
    const uint32_t ansi = ((nibble & 1u) << 2) | (nibble & 2u) | ((nibble & 4u) >> 2);
    return ansi | (nibble & 8u);
}

CellGrid TextPageGrid(const TextPage& page, std::optional<CellPosition> pointer,
                      const TerminalTraits& traits) {
    CellGrid grid(kTextColumns, kTextRows);
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const bool under_pointer = pointer && pointer->column == column && pointer->row == row;
            grid.At(column, row) = PageCell(page.At(column, row), under_pointer, traits);
        }
    }
    return grid;
}

ScreenWriter::ScreenWriter(TerminalTraits traits) : traits_(traits) {
    grid_.SetCursorShapes(traits.cursor_shapes);
}

void ScreenWriter::Invalidate() {
    grid_.Invalidate();
    showing_ = Showing::Nothing;
}

std::string ScreenWriter::Frame(const Host& host, TerminalSize size) {
    if (size != size_) Invalidate();
    size_ = size;
    if (size.columns < kTextColumns || size.rows < kTextRows) {
        std::string out;
        Show(Showing::Notice, out);
        return out + grid_.Update(NoticeGrid(size, traits_.utf8), {});
    }
    if (host.video.mode == VideoMode::Graphics) return GraphicsFrame(host, size);
    return TextFrame(host);
}

void ScreenWriter::Show(Showing showing, std::string& out) {
    if (showing == showing_) return;
    if (showing_ == Showing::Image && traits_.pixels == PixelProtocol::Kitty)
        out += kKittyDeleteImages;
    grid_.Invalidate();
    image_pixels_.clear();
    showing_ = showing;
}

std::string ScreenWriter::TextFrame(const Host& host) {
    std::string out;
    Show(Showing::Text, out);
    page_area_ = {kTextColumns, kTextRows};
    const VideoState& v = host.video;
    const bool cursor_on_page = v.cursor_column >= 0 && v.cursor_column < kTextColumns &&
                                v.cursor_row >= 0 && v.cursor_row < kTextRows;
    const TermCursor cursor{v.cursor_shape == CursorShape::Underline && cursor_on_page,
                            v.cursor_column, v.cursor_row};
    // The page's cells are converted again only when the page has changed: a pointer move
    // rewrites the pointer's cell alone.
    if (page_grid_.columns == 0 || host.text.cells != page_converted_.cells) {
        page_grid_ = TextPageGrid(host.text, std::nullopt, traits_);
        page_converted_ = host.text;
    }
    if (!host.mouse.PointerShown()) return out + grid_.Update(page_grid_, cursor);
    const MouseReport r = host.mouse.PointerNow();
    const int column = r.x / kMouseUnitsPerCell, row = r.y / kMouseUnitsPerCell;
    TermCell& pointer_cell = page_grid_.At(column, row);
    const TermCell plain = pointer_cell;
    pointer_cell = PageCell(host.text.At(column, row), true, traits_);
    out += grid_.Update(page_grid_, cursor);
    pointer_cell = plain;
    return out;
}

// A sixel picture covers the cells it was drawn for only when their size in pixels is known;
// otherwise the frame goes out as braille, so that the pointer and the clicks stay on it.
PixelProtocol ScreenWriter::ProtocolFor(TerminalSize size) const noexcept {
    const bool cells_measured = size.pixel_width > 0 && size.pixel_height > 0;
    if (traits_.pixels == PixelProtocol::Sixel && !cells_measured) return PixelProtocol::Braille;
    return traits_.pixels;
}

// Braille cells show the pointer as the text page does, its cell inverted; over a picture the
// terminal's own pointer serves, so that a move never sends the picture again.
std::string ScreenWriter::GraphicsFrame(const Host& host, TerminalSize size) {
    const PixelProtocol protocol = ProtocolFor(size);
    page_area_ = GraphicsArea(protocol, size.columns, size.rows);
    std::string out;
    if (protocol == PixelProtocol::Braille) {
        std::optional<MouseReport> pointer;
        if (host.mouse.PointerShown()) pointer = host.mouse.PointerNow();
        Show(Showing::Braille, out);
        return out + grid_.Update(BrailleGrid(host.graphics.pixels, host.graphics.palette,
                                              page_area_, pointer, traits_.utf8, traits_.truecolor),
                                  {});
    }
    Show(Showing::Image, out);
    return out + ImageFrame(host.graphics.pixels, host.graphics.palette, size);
}

std::string ScreenWriter::ImageFrame(std::span<const uint8_t> pixels, const Palette& palette,
                                     TerminalSize size) {
    if (std::ranges::equal(pixels, image_pixels_) && palette == image_palette_) return {};
    std::string out;
    if (image_pixels_.empty()) out += "\x1b[0m\x1b[2J\x1b[?25l";
    image_pixels_.assign(pixels.begin(), pixels.end());
    image_palette_ = palette;
    if (traits_.pixels == PixelProtocol::Kitty)
        return out + KittyImage(pixels, palette, page_area_);
    const int cell_width = size.pixel_width / size.columns;
    const int cell_height = size.pixel_height / size.rows;
    return out + "\x1b[H" +
           SixelImage(pixels, palette, page_area_.columns * cell_width,
                      page_area_.rows * cell_height);
}

}  // namespace kelmo
