#include "editor/text_grid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/text_block.h"

namespace kelmo {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kEnter = 0x0D;
constexpr int kLastRow = kWindowRows - 1;

size_t CellIndex(GridPos pos) noexcept {
    return static_cast<size_t>(pos.line - 1) * kGridColumns + static_cast<size_t>(pos.column - 1);
}

uint8_t* LineStart(TextGrid& grid, int line) noexcept {
    return grid.cells.data() + CellIndex({1, line});
}

// The next cell in reading order: the next column, or column 1 of the next line.
GridPos Next(GridPos pos) noexcept {
    return pos.column < kGridColumns ? GridPos{pos.column + 1, pos.line} : GridPos{1, pos.line + 1};
}

// Cells of reading order from `from` to `to`, both counted.
int Span(GridPos from, GridPos to) noexcept {
    return static_cast<int>(CellIndex(to) - CellIndex(from)) + 1;
}

void BlankAfter(TextGrid& grid, GridPos pos) {
    for (int column = pos.column + 1; column <= kGridColumns; ++column) {
        grid.At({column, pos.line}) = kBlank;
    }
}

// The mark that ends the paragraph of the cell.
GridPos ParagraphEnd(const TextGrid& grid, GridPos pos) {
    while (!IsMark(grid.At(pos))) pos = Next(pos);
    return pos;
}

// Lines from `line` to the last move down one; `line` keeps its cells.
void OpenLine(TextGrid& grid, int line) {
    const int last = grid.lineCount;
    std::memmove(LineStart(grid, line + 1), LineStart(grid, line),
                 static_cast<size_t>(last - line + 1) * kGridColumns);
    ++grid.lineCount;
}

void RemoveLine(TextGrid& grid, int line) {
    const int last = grid.lineCount;
    std::memmove(LineStart(grid, line), LineStart(grid, line + 1),
                 static_cast<size_t>(last - line) * kGridColumns);
    std::memset(LineStart(grid, last), kBlank, kGridColumns);
    --grid.lineCount;
}

// The cursor's line moves up one; on the top row the window scrolls instead.
void LineUp(TextGrid& grid) {
    if (grid.cursorRow > 0) {
        --grid.cursorRow;
    } else {
        --grid.firstLine;
    }
}

void ShowCursorLine(TextGrid& grid, int line) {
    if (line > kWindowRows) {
        grid.firstLine = static_cast<uint16_t>(line - kLastRow);
        grid.cursorRow = kLastRow;
    } else {
        grid.cursorRow = static_cast<uint16_t>(line - 1);
    }
}

// The paragraph of the cell moves left by one cell from there, up to and including its mark.
void PullLeft(TextGrid& grid, GridPos target) {
    GridPos source = Next(target);
    for (;;) {
        if (source.line > grid.lineCount) return;  // past the text: nothing left to pull
        const uint8_t moved = grid.At(source);
        grid.At(target) = moved;
        if (IsMark(moved)) break;
        target = source;
        source = Next(source);
    }
    if (source.column == 1 && target.column == kGridColumns) {
        RemoveLine(grid, source.line);  // the mark's old line holds nothing else
    } else {
        grid.At(source) = kBlank;
    }
}

// Whether splitting at the cursor leaves the text one line longer.
bool SplitAddsLine(const TextGrid& grid) {
    const GridPos cursor = grid.Cursor();
    const GridPos end = ParagraphEnd(grid, cursor);
    const int tail_lines = (Span(cursor, end) - 1) / kGridColumns;
    return cursor.line + tail_lines == end.line;
}

// Enter: the cursor's line keeps the head of the paragraph up to a new LineEndMark at the
// cursor; the tail starts again at column 1 of the next line, which takes one line more than
// the paragraph had or the same lines.
void SplitParagraph(TextGrid& grid) {
    const GridPos cursor = grid.Cursor();
    const GridPos end = ParagraphEnd(grid, cursor);
    std::vector<uint8_t> tail;
    for (GridPos pos = cursor; pos != Next(end); pos = Next(pos)) tail.push_back(grid.At(pos));
    if (SplitAddsLine(grid)) OpenLine(grid, end.line + 1);
    grid.At(cursor) = LineEndMark;
    BlankAfter(grid, cursor);
    GridPos target{1, cursor.line + 1};
    for (const uint8_t cell : tail) {
        grid.At(target) = cell;
        if (!IsMark(cell)) target = Next(target);
    }
    BlankAfter(grid, target);
}

// The key takes the cursor's cell; every byte after it moves one cell on up to the paragraph's
// mark, which opens a new line when it is pushed beyond column 38.
void InsertAtCursor(TextGrid& grid, uint8_t key) {
    GridPos pos = grid.Cursor();
    uint8_t carried = key;
    for (;;) {
        const uint8_t displaced = grid.At(pos);
        grid.At(pos) = carried;
        if (IsMark(carried)) return;
        carried = displaced;
        if (pos.column < kGridColumns) {
            ++pos.column;
            continue;
        }
        pos = {1, pos.line + 1};
        if (IsMark(carried)) {
            OpenLine(grid, pos.line);
            std::memset(LineStart(grid, pos.line), kBlank, kGridColumns);
        }
    }
}

bool InsertAddsLine(const TextGrid& grid) {
    return ParagraphEnd(grid, grid.Cursor()).column == kGridColumns;
}

bool RoomForLine(const TextGrid& grid) {
    return grid.lineCount < kGridLines;
}

}  // namespace

TextGrid::TextGrid(HeapTotals& heap) : cells(heap, size_t{kGridLines} * kGridColumns) {
    std::fill(cells.bytes().begin(), cells.bytes().end(), kBlank);
    cells[0] = TextEndMark;
}

uint8_t& TextGrid::At(GridPos pos) noexcept {
    return cells[CellIndex(pos)];
}
uint8_t TextGrid::At(GridPos pos) const noexcept {
    return cells[CellIndex(pos)];
}

LoadOutcome LoadTextGrid(TextGrid& grid, std::span<const uint8_t> block) {
    const auto offset = text_block::CursorOffset(block);
    const size_t cursor_index = offset ? size_t{*offset} + text_block::kFirstTextAt - 1 : 0;
    // A block cut short ends its text where it ends.
    auto byte_at = [&](size_t i) { return i < block.size() ? block[i] : text_block::kTextEnd; };
    GridPos pos{1, 1}, cursor{1, 1};
    LoadOutcome outcome = LoadOutcome::Whole;
    size_t i = text_block::kFirstTextAt;
    for (; byte_at(i) != text_block::kTextEnd; ++i) {
        const bool line_end = byte_at(i) == text_block::kLineEnd;
        if (pos.line == kGridLines && (line_end || pos.column == kGridColumns)) {
            outcome = LoadOutcome::Cut;  // the TextEndMark keeps the last cell of line 1,600
            break;
        }
        if (IsMark(byte_at(i))) return LoadOutcome::HoldsMarks;
        if (i == cursor_index) cursor = pos;
        if (line_end) {
            grid.At(pos) = LineEndMark;
            BlankAfter(grid, pos);
            pos = {1, pos.line + 1};
            ++i;  // over the next line's leading byte
        } else {
            grid.At(pos) = byte_at(i);
            pos = Next(pos);
        }
    }
    // The block's own end is its 00h and the type tag: a 00h before them would cut the text.
    if (outcome == LoadOutcome::Whole && i + 2 < block.size()) return LoadOutcome::HoldsNul;
    if (i == cursor_index) cursor = pos;
    grid.At(pos) = TextEndMark;
    BlankAfter(grid, pos);
    grid.lineCount = static_cast<uint16_t>(pos.line);
    grid.firstLine = 1;
    grid.cursorColumn = static_cast<uint16_t>(cursor.column);
    ShowCursorLine(grid, cursor.line);
    return outcome;
}

std::vector<uint8_t> StoreTextGrid(const TextGrid& grid) {
    std::vector<uint8_t> text;
    uint16_t cursor_offset = 1;
    VisitText(grid, [&](GridPos pos, uint8_t cell) {
        if (pos == grid.Cursor()) cursor_offset = static_cast<uint16_t>(text.size() + 1);
        if (cell == LineEndMark) {
            text.push_back(text_block::kLineEnd);
            text.push_back(text_block::kLeadingByte);
        } else if (cell != TextEndMark) {
            text.push_back(cell);
        }
    });
    return text_block::MakeTextBlock(text, cursor_offset);
}

void CursorUp(TextGrid& grid) {
    if (grid.Cursor().line <= 1) return;
    LineUp(grid);
    ClampColumn(grid);
}

void CursorDown(TextGrid& grid) {
    if (grid.Cursor().line >= grid.lineCount) return;
    if (grid.cursorRow < kLastRow) {
        ++grid.cursorRow;
    } else {
        ++grid.firstLine;
    }
    ClampColumn(grid);
}

void CursorLeft(TextGrid& grid) {
    if (grid.cursorColumn >= 2) {
        --grid.cursorColumn;
    } else if (grid.Cursor().line > 1) {
        LineUp(grid);
        ColumnToLineEnd(grid);
    }
}

void CursorRight(TextGrid& grid) {
    const uint8_t cell = grid.AtCursor();
    if (cell == TextEndMark) return;
    if (grid.cursorColumn < kGridColumns && cell != LineEndMark) {
        ++grid.cursorColumn;
    } else if (grid.cursorRow < kLastRow) {
        ++grid.cursorRow;
        grid.cursorColumn = 1;
    } else if (grid.firstLine + kLastRow < grid.lineCount) {
        ++grid.firstLine;
        grid.cursorColumn = 1;
    }
}

void CursorHome(TextGrid& grid) {
    grid.cursorColumn = 1;
}

// After the last character of the line: on its mark, or past its last non-blank.
void CursorEnd(TextGrid& grid) {
    grid.cursorColumn = kGridColumns;
    while (grid.cursorColumn >= 2 && grid.AtCursor() == kBlank) --grid.cursorColumn;
    if (grid.cursorColumn < kGridColumns && !IsMark(grid.AtCursor())) ++grid.cursorColumn;
}

void ColumnToLineEnd(TextGrid& grid) {
    const int line = grid.Cursor().line;
    int column = kGridColumns;
    while (column > 1 && grid.At({column, line}) != LineEndMark) --column;
    grid.cursorColumn =
        static_cast<uint16_t>(grid.At({column, line}) == LineEndMark ? column : kGridColumns);
}

void ClampColumn(TextGrid& grid) {
    const int line = grid.Cursor().line;
    for (int column = 1; column < grid.cursorColumn; ++column) {
        if (IsMark(grid.At({column, line}))) {
            grid.cursorColumn = static_cast<uint16_t>(column);
            return;
        }
    }
}

void DeleteAt(TextGrid& grid, GridPos pos) {
    uint8_t& cell = grid.At(pos);
    if (cell == TextEndMark) return;
    if (cell != LineEndMark) {
        PullLeft(grid, pos);
        return;
    }
    // Joining: the mark and the blanks after it go, and the next paragraph follows on.
    cell = kBlank;
    for (int n = kGridColumns + 1 - pos.column; n > 0; --n) PullLeft(grid, pos);
}

// The cell before the cursor goes: at column 1 the previous line's mark (joining the two
// paragraphs) or, on a wrapped line, its last byte.
void Backspace(TextGrid& grid) {
    if (grid.Cursor() == GridPos{1, 1}) return;
    CursorLeft(grid);
    DeleteAt(grid, grid.Cursor());
}

Typed TypeKey(TextGrid& grid, uint8_t key, bool overwrite) {
    if (IsMark(key)) return Typed::Ignored;
    uint8_t& cell = grid.AtCursor();
    if (key == kEnter) {
        if (SplitAddsLine(grid) && !RoomForLine(grid)) return Typed::Full;
        SplitParagraph(grid);
    } else if (overwrite && !IsMark(cell)) {
        cell = key;
    } else {
        if (InsertAddsLine(grid) && !RoomForLine(grid)) return Typed::Full;
        InsertAtCursor(grid, key);
    }
    CursorRight(grid);
    return Typed::Done;
}

}  // namespace kelmo
