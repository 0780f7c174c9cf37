/*
 * Brings a terminal up to date by sending only the cells that differ from the grid sent last. The
 * writer remembers the cells shown, the cursor's place and the colours in force, and leaves out
 * any sequence that would change nothing. That memory holds only if the returned text reaches the
 * terminal whole and in order, with nothing else moving the cursor or changing colours unnoticed.
 */
#include "platform/terminal/grid_writer.h"

#include <cstring>
#include <type_traits>

#include "platform/cp437.h"

namespace kelmo {
namespace {

constexpr const char* kCsi = "\x1b[";

void AppendNumber(std::string& out, uint32_t n) {
    out += std::to_string(n);
}

// Most rows are as shown: one comparison of their bytes passes such a row by.
static_assert(std::has_unique_object_representations_v<TermCell>);
// Comparing raw bytes is sound only because the assertion above rules out padding in a cell. Both
// grids must have the same size, which Update ensures before calling.
bool RowAsShown(const CellGrid& grid, const CellGrid& shown, int row) {
    const size_t start = static_cast<size_t>(row * grid.columns);
    return std::memcmp(&grid.cells[start], &shown.cells[start],
                       sizeof(TermCell) * static_cast<size_t>(grid.columns)) == 0;
}

}  // namespace

void AppendColourParameters(std::string& out, uint32_t colour, ColourPlane plane) {
    const bool background = plane == ColourPlane::Background;
    // The flag is tested first, since a flagged colour is also a large number and would otherwise
    // pass for a palette index. Indices 0 to 7 and 8 to 15 use the short codes, so background 12
    // becomes 100 + 12 - 8 = 104.
    if (colour & kRgbColour) {
        out += background ? "48;2;" : "38;2;";
        AppendNumber(out, (colour >> 16) & 0xFF);
        out += ';';
        AppendNumber(out, (colour >> 8) & 0xFF);
        out += ';';
        AppendNumber(out, colour & 0xFF);
    } else if (colour < 8) {
        AppendNumber(out, (background ? 40 : 30) + colour);
    } else if (colour < 16) {
        AppendNumber(out, (background ? 100 : 90) + colour - 8);
    } else {
        out += background ? "48;5;" : "38;5;";
        AppendNumber(out, colour);
    }
}

std::string GridWriter::Update(const CellGrid& grid, TermCursor cursor) {
    std::string out;
    if (!valid_ || shown_.columns != grid.columns || shown_.rows != grid.rows) {
        out += "\x1b[0m\x1b[2J";
        // The reset above put the terminal's default colours in force, which match no remembered
        // pair, so the next cell must state both.
        colours_known_ = false;
        at_column_ = at_row_ = -1;
        // A glyph no cell ever has, so that every cell is written.
        shown_ = CellGrid(grid.columns, grid.rows, TermCell{0xFFFFFFFF, 0, 0});
        valid_ = true;
    }
    for (int row = 0; row < grid.rows; ++row) {
        if (RowAsShown(grid, shown_, row)) continue;
        for (int column = 0; column < grid.columns; ++column) {
            const TermCell& cell = grid.At(column, row);
            TermCell& shown = shown_.At(column, row);
            if (cell == shown) continue;
            MoveTo(out, column, row);
            SetColours(out, cell);
            AppendUtf8(out, cell.glyph);
            if (cell.mark != 0) AppendUtf8(out, cell.mark);
            shown = cell;
            // At the last column the terminal waits to wrap; where it stands then is unclear.
            at_column_ = column + 1 < grid.columns ? column + 1 : -1;
        }
    }
    WriteCursor(out, cursor);
    return out;
}

void GridWriter::MoveTo(std::string& out, int column, int row) {
    if (column == at_column_ && row == at_row_) return;
    out += kCsi;
    // Coordinates count from 1 and omitted ones default to 1: row 4, column 0 is sent as "5H",
    // while the top left corner needs only "H".
    if (row != 0 || column != 0) {
        AppendNumber(out, static_cast<uint32_t>(row + 1));
        if (column != 0) {
            out += ';';
            AppendNumber(out, static_cast<uint32_t>(column + 1));
        }
    }
    out += 'H';
    at_column_ = column;
    at_row_ = row;
}

void GridWriter::SetColours(std::string& out, const TermCell& cell) {
    // A blank shows no foreground, so a blank never needs one of its own.
    const bool fg_changes = !colours_known_ || (cell.fg != fg_ && cell.glyph != ' ');
    const bool bg_changes = !colours_known_ || cell.bg != bg_;
    if (!fg_changes && !bg_changes) return;
    out += kCsi;
    if (fg_changes) AppendColourParameters(out, cell.fg, ColourPlane::Foreground);
    if (fg_changes && bg_changes) out += ';';
    if (bg_changes) AppendColourParameters(out, cell.bg, ColourPlane::Background);
    out += 'm';
    // A foreground skipped for a blank is not recorded, so fg_ stays what the terminal really has
    // and the next visible glyph is compared with that.
    if (fg_changes) fg_ = cell.fg;
    bg_ = cell.bg;
    colours_known_ = true;
}

void GridWriter::WriteCursor(std::string& out, TermCursor cursor) {
    // A visible cursor is placed on every update, even when its visibility is unchanged, because
    // writing cells has moved it. A hidden one stays where the last write left it.
    if (cursor.visible) MoveTo(out, cursor.column, cursor.row);
    if (cursor_known_ && cursor.visible == cursor_visible_) return;
    if (cursor.visible) {
        out += "\x1b[?25h";
        if (cursor_shapes_) out += "\x1b[3 q";  // blinking underline
    } else {
        out += "\x1b[?25l";
    }
    cursor_visible_ = cursor.visible;
    cursor_known_ = true;
}

}  // namespace kelmo
