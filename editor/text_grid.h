// The text editor's grid: the text of a TEXT variable in lines of 38 cells, a paragraph running
// on over as many lines as it needs (wrapped by character), each paragraph ended by a
// LineEndMark and the text by the one TextEndMark; blanks fill the cells after a mark. The
// editing operations keep that shape and never need more than 1,600 lines: what would need a
// 1,601st line is refused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "machine/heap.h"

namespace kelmo {

inline constexpr int kGridLines = 1600;
inline constexpr int kGridColumns = 38;
inline constexpr int kWindowRows = 12;
inline constexpr uint8_t LineEndMark = 0x14, TextEndMark = 0x04;

constexpr bool IsMark(uint8_t cell) noexcept {
    return cell == LineEndMark || cell == TextEndMark;
}

// A cell: column 1 to 38 of grid line 1 to 1,600.
struct GridPos {
    int column = 1;
    int line = 1;
    friend bool operator==(const GridPos&, const GridPos&) = default;
};

struct TextGrid {
    explicit TextGrid(HeapTotals& heap);

    uint8_t& At(GridPos pos) noexcept;
    uint8_t At(GridPos pos) const noexcept;
    GridPos Cursor() const noexcept { return {cursorColumn, firstLine + cursorRow}; }
    uint8_t& AtCursor() noexcept { return At(Cursor()); }

    CountedBlock cells;  // 1,600 lines of 38 cells
    uint16_t lineCount = 1;
    uint16_t firstLine = 1;  // the grid line on the window's top row
    uint16_t cursorRow = 0;  // 0 to 11 within the window
    uint16_t cursorColumn = 1;
};

enum class LoadOutcome : uint8_t {
    Whole,
    Cut,         // the text went on past line 1,600
    HoldsMarks,  // a text byte is a mark's, which the grid could not tell from the mark
    HoldsNul,    // a 00h stands before the block's end, where the text would seem to end
};
// Lays the block's text out in the grid, with the cursor where the block's cursor offset points
// (line 1, column 1 when it points at no text byte) and the cursor's line in the window.
LoadOutcome LoadTextGrid(TextGrid& grid, std::span<const uint8_t> block);
// The TEXT data block of the grid's text, with the cursor offset of the cursor's cell.
std::vector<uint8_t> StoreTextGrid(const TextGrid& grid);
// The cells of the text in reading order, each line up to and including its first mark.
template <class Visit>
void VisitText(const TextGrid& grid, Visit visit) {
    for (int line = 1; line <= grid.lineCount; ++line) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const uint8_t cell = grid.At({column, line});
            visit(GridPos{column, line}, cell);
            if (IsMark(cell)) break;
        }
    }
}

void CursorUp(TextGrid& grid);
void CursorDown(TextGrid& grid);
void CursorLeft(TextGrid& grid);
void CursorRight(TextGrid& grid);
void CursorHome(TextGrid& grid);
void CursorEnd(TextGrid& grid);
void ColumnToLineEnd(TextGrid& grid);
void ClampColumn(TextGrid& grid);

// Removes the cell's byte, pulling the rest of its paragraph left; on a LineEndMark joins the
// next paragraph on at that column; on the TextEndMark does nothing.
void DeleteAt(TextGrid& grid, GridPos pos);
void Backspace(TextGrid& grid);

enum class Typed : uint8_t {
    Done,
    Full,     // refused: it would need a 1,601st line
    Ignored,  // a key whose byte is a mark's
};
// Types the key at the cursor (Enter splits the paragraph) and moves the cursor on.
Typed TypeKey(TextGrid& grid, uint8_t key, bool overwrite);

}  // namespace kelmo
