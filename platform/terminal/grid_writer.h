// The terminal's screen as a grid of glyphs with colours, and the writer that brings the
// terminal from the grid it shows to the next one with as few bytes as it can: only the cells
// that changed, cursor moves and colour changes only where needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmo {

// A terminal colour: an index of the terminal's palette (0..15 the ANSI colours in ANSI order,
// 16..255 the 256-colour cube and greys), or a 24-bit colour with kRgbColour set.
inline constexpr uint32_t kRgbColour = 1u << 24;
constexpr uint32_t Rgb24(uint8_t r, uint8_t g, uint8_t b) {
    return kRgbColour | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

struct TermCell {
    char32_t glyph = ' ';
    uint32_t fg = 7;
    uint32_t bg = 0;
    char32_t mark = 0;  // a combining character written after the glyph, in the same cell
    friend bool operator==(const TermCell&, const TermCell&) = default;
};

struct CellGrid {
    int columns = 0;
    int rows = 0;
    std::vector<TermCell> cells;

    CellGrid() = default;
    CellGrid(int columns_in, int rows_in, TermCell fill = {})
        : columns(columns_in),
          rows(rows_in),
          cells(static_cast<size_t>(columns_in * rows_in), fill) {}
    TermCell& At(int column, int row) { return cells[static_cast<size_t>(row * columns + column)]; }
    const TermCell& At(int column, int row) const {
        return cells[static_cast<size_t>(row * columns + column)];
    }
};

struct TermCursor {
    bool visible = false;
    int column = 0;
    int row = 0;
};

// Appends the SGR parameters that select this colour as foreground or background.
enum class ColourPlane : uint8_t { Foreground, Background };
void AppendColourParameters(std::string& out, uint32_t colour, ColourPlane plane);

class GridWriter {
  public:
    // The bytes that turn the terminal's screen into `grid` with the cursor as given.
    std::string Update(const CellGrid& grid, TermCursor cursor);
    // The terminal's screen is unknown (a resize, a mode change, a return from the shell): the
    // next update clears it and writes every cell.
    void Invalidate() noexcept { valid_ = cursor_known_ = false; }
    // Whether the terminal can be told the cursor's shape (the Linux console cannot).
    void SetCursorShapes(bool supported) noexcept { cursor_shapes_ = supported; }

  private:
    void MoveTo(std::string& out, int column, int row);
    void SetColours(std::string& out, const TermCell& cell);
    void WriteCursor(std::string& out, TermCursor cursor);

    CellGrid shown_;
    bool valid_ = false;
    bool cursor_shapes_ = true;
    int at_column_ = -1, at_row_ = -1;  // where the terminal's cursor is; -1 unknown
    bool colours_known_ = false;
    uint32_t fg_ = 0, bg_ = 0;
    bool cursor_known_ = false;
    bool cursor_visible_ = false;
};

}  // namespace kelmo
