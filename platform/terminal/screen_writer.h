// What the terminal shows of the PC's screen: the 80 x 25 text page at the top left, with the
// hardware cursor and the mouse pointer, or the graphics frame; a notice while the terminal is
// too small. Each frame is the bytes that bring the terminal up to date, for one write.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/terminal/graphics_output.h"
#include "platform/terminal/grid_writer.h"

namespace kelmo {

// What this terminal can do, found out at start.
struct TerminalTraits {
    bool utf8 = true;
    bool truecolor = false;
    bool cursor_shapes = true;
    PixelProtocol pixels = PixelProtocol::Braille;
};

struct TerminalSize {
    int columns = 80;
    int rows = 25;
    int pixel_width = 0;  // 0 when the terminal does not say
    int pixel_height = 0;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

struct CellPosition {
    int column = 0;
    int row = 0;
};

// The terminal colour of a text attribute's colour nibble: BIOS colours have blue in bit 0 and
// red in bit 2, ANSI colours the other way round.
uint32_t TextColour(uint8_t nibble, bool truecolor) noexcept;

// The text page as terminal cells, the cell under the mouse pointer inverted as the DOS
// driver's text pointer does it.
CellGrid TextPageGrid(const TextPage& page, std::optional<CellPosition> pointer,
                      const TerminalTraits& traits);

class ScreenWriter {
  public:
    explicit ScreenWriter(TerminalTraits traits);

    std::string Frame(const Host& host, TerminalSize size);
    // Everything is written anew on the next frame.
    void Invalidate();
    // The cells that show the page or the frame, by which terminal cells map to driver units.
    CellArea PageArea() const noexcept { return page_area_; }
    const TerminalTraits& Traits() const noexcept { return traits_; }
    // The too-small notice stands where the page would be.
    bool NoticeShown() const noexcept { return showing_ == Showing::Notice; }

  private:
    enum class Showing : uint8_t { Nothing, Notice, Text, Braille, Image };
    std::string TextFrame(const Host& host);
    PixelProtocol ProtocolFor(TerminalSize size) const noexcept;
    std::string GraphicsFrame(const Host& host, TerminalSize size);
    std::string ImageFrame(std::span<const uint8_t> pixels, const Palette& palette,
                           TerminalSize size);
    void Show(Showing showing, std::string& out);

    TerminalTraits traits_;
    GridWriter grid_;
    Showing showing_ = Showing::Nothing;
    TerminalSize size_;
    CellArea page_area_{kTextColumns, kTextRows};
    TextPage page_converted_;  // the page as page_grid_ shows it, without the pointer
    CellGrid page_grid_;
    std::vector<uint8_t> image_pixels_;
    Palette image_palette_{};
};

}  // namespace kelmo
