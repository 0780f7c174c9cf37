#include "editor/text_grid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/text_block.h"

namespace kelmo {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint8_t kEnter = 0x0D;

// A TEXT block of the paragraphs, each line after the first with the leading byte given.
Bytes Block(const std::vector<std::string>& paragraphs, uint16_t cursor = 1, char lead = ' ') {
    Bytes text;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        // The first paragraph gets no leading byte here because MakeTextBlock puts one before the
        // text. {"ab", "cd"} thus becomes the bytes 61 62 0D 20 63 64.
        if (i > 0) text.insert(text.end(), {kEnter, static_cast<uint8_t>(lead)});
        text.insert(text.end(), paragraphs[i].begin(), paragraphs[i].end());
    }
    return text_block::MakeTextBlock(text, cursor);
}

// The lines in use, each up to and including its first mark: "|" a paragraph's end, "$" the
// text's end.
Lines GridLines(const TextGrid& g) {
    Lines lines(g.lineCount);
    VisitText(g, [&](GridPos pos, uint8_t cell) {
        lines[size_t(pos.line - 1)] += cell == LineEndMark   ? '|'
                                       : cell == TextEndMark ? '$'
                                                             : static_cast<char>(cell);
    });
    return lines;
}

// The grid the paragraphs give when each is wrapped at 38 cells and ends with its mark.
Lines Wrapped(const std::vector<std::string>& paragraphs) {
    Lines lines;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        // The mark is added before the cut because it takes a cell of its own: 38 characters and a
        // mark are 39 cells, giving a full line and a second line with the mark alone.
        const std::string marked = paragraphs[i] + (i + 1 < paragraphs.size() ? '|' : '$');
        for (size_t at = 0; at < marked.size(); at += kGridColumns) {
            lines.push_back(marked.substr(at, kGridColumns));
        }
    }
    return lines;
}

// The paragraphs the grid holds, read back through the stored block.
std::vector<std::string> Paragraphs(const TextGrid& g) {
    const Bytes block = StoreTextGrid(g);
    // One paragraph exists from the start, so an empty text reads back as {""}, the same form in
    // which the tests give it to Load.
    std::vector<std::string> paragraphs(1);
    // The closing 00h is the loop's sole stop, so this relies on StoreTextGrid writing one and on
    // the text holding none of its own.
    for (size_t i = text_block::kFirstTextAt; block[i] != 0; ++i) {
        if (block[i] == kEnter) {
            paragraphs.emplace_back();
            // Steps over the leading byte that follows an Enter; otherwise every later paragraph
            // would begin with a blank.
            ++i;
        } else {
            paragraphs.back() += static_cast<char>(block[i]);
        }
    }
    return paragraphs;
}

std::string Repeated(char c, size_t n) {
    return std::string(n, c);
}
std::string Alphabet(size_t n) {
    std::string s;
    // Runs from '!' to 'z' and repeats after 90, so neighbours differ and a lost, doubled or
    // swapped character shows in a comparison. Blanks, Enter and the mark codes 04h and 14h lie
    // outside the range.
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('!' + i % 90);
    return s;
}

// One grid serves a whole test. Load replaces its text and cursor, so a test can go through
// several texts in turn.
class TextGridTest : public ::testing::Test {
  protected:
    TextGrid& Load(const std::vector<std::string>& paragraphs, uint16_t cursor = 1) {
        EXPECT_EQ(LoadTextGrid(g, Block(paragraphs, cursor)), LoadOutcome::Whole);
        return g;
    }
    void PutCursor(int column, int line) {
        g.firstLine = 1;
        g.cursorRow = static_cast<uint16_t>(line - 1);
        g.cursorColumn = static_cast<uint16_t>(column);
    }
    // The grid holds exactly the paragraphs, laid out as a fresh load would lay them out.
    void ExpectText(const std::vector<std::string>& paragraphs) {
        EXPECT_EQ(Paragraphs(g), paragraphs);
        EXPECT_EQ(GridLines(g), Wrapped(paragraphs));
    }
    void Type(const std::string& keys, bool overwrite = false) {
        // '\r' has the code of kEnter, so a "\r" in the keys splits the paragraph. A key answered
        // with Full or Ignored fails the test here; tests that expect those answers call TypeKey
        // directly.
        for (char c : keys) EXPECT_EQ(TypeKey(g, uint8_t(c), overwrite), Typed::Done) << c;
    }

    // Stands before g because members are built in the order they are declared, and g is built
    // from it.
    HeapTotals heap;
    TextGrid g{heap};
};

// The length 0005h counts what follows it: two cursor bytes, the first line's leading byte, the
// closing 00h and the type tag E0h.
TEST_F(TextGridTest, EmptyTextIsOneEndMarkAndStoresElevenBytes) {
    Load({""});
    EXPECT_EQ(GridLines(g), Lines{"$"});
    EXPECT_EQ(StoreTextGrid(g), (Bytes{0, 0, 0, 0, 0x00, 0x05, 0x00, 0x01, 0x20, 0x00, 0xE0}));
}

TEST_F(TextGridTest, StoreGivesTheLoadedBytesBack) {
    // The lengths sit on the edges of the wrap: 38 fills one line and 76 two, so the mark needs a
    // further line, while empty paragraphs in the middle and at the end must keep a line of their
    // own.
    for (const std::vector<std::string>& text : {std::vector<std::string>{Alphabet(38), "y"},
                                                 {"ab", "", "cd"},
                                                 {Alphabet(90), ""},
                                                 {"x", Alphabet(76)}}) {
        TextGrid grid(heap);
        const Bytes block = Block(text, 2);
        ASSERT_EQ(LoadTextGrid(grid, block), LoadOutcome::Whole);
        EXPECT_EQ(StoreTextGrid(grid), block) << text[0];
        EXPECT_EQ(GridLines(grid), Wrapped(text)) << text[0];
    }
    Load({Alphabet(38), "y"});
    EXPECT_EQ(GridLines(g), (Lines{Alphabet(38), "|", "y$"})) << "the mark alone on its line";
}

TEST_F(TextGridTest, LeadingBytesComeBackAsBlanksAndTheFirstFourAsZeros) {
    Bytes block = Block({"ab", "cd", "ef"}, 1, 'Q');
    block[0] = 1, block[1] = 2, block[2] = 3, block[3] = 4;
    // Index 8 is the first line's leading byte, which Block's lead does not reach. It comes back
    // as a blank like the others.
    block[8] = 'Z';
    LoadTextGrid(g, block);
    EXPECT_EQ(StoreTextGrid(g), Block({"ab", "cd", "ef"}));
}

TEST_F(TextGridTest, CursorOffsetPlacesTheCursorWithItsLineInTheWindow) {
    struct Case {
        uint16_t offset;
        uint16_t firstLine, cursorRow, cursorColumn;
    };
    // 30 paragraphs "pN" of 2 characters: paragraph k starts at offset 1 + 4 (k - 1).
    std::vector<std::string> text;
    for (int k = 1; k <= 30; ++k) text.push_back("p" + std::string(1, char('a' + k % 26)));
    // Offset 45 is paragraph 12, the last that fits under firstLine 1. Offset 77 is paragraph 20,
    // which needs firstLine 9 to stand in row 11. Offset 119 is paragraph 30's start, 117, plus 2:
    // the end mark in column 3. Offset 4 is the leading byte of paragraph 2, which has no cell, so
    // it falls back to the start as 0 and 5000 do.
    for (const Case c : {Case{1, 1, 0, 1}, Case{2, 1, 0, 2}, Case{3, 1, 0, 3}, Case{45, 1, 11, 1},
                         Case{1 + 4 * 19, 9, 11, 1}, Case{4, 1, 0, 1}, Case{0, 1, 0, 1},
                         Case{5000, 1, 0, 1}, Case{4 * 30 - 1, 19, 11, 3}}) {
        TextGrid grid(heap);
        LoadTextGrid(grid, Block(text, c.offset));
        EXPECT_EQ(grid.firstLine, c.firstLine) << c.offset;
        EXPECT_EQ(grid.cursorRow, c.cursorRow) << c.offset;
        EXPECT_EQ(grid.cursorColumn, c.cursorColumn) << c.offset;
        EXPECT_EQ(text_block::CursorOffset(StoreTextGrid(grid)),
                  c.offset == 4 || c.offset == 0 || c.offset == 5000 ? 1 : c.offset)
            << "stored where it stands";
    }
}

TEST_F(TextGridTest, BlockCutShortEndsItsTextWhereItEnds) {
    for (const Bytes& block :
         {Bytes{}, Bytes{0, 0, 0, 0, 0, 5, 0}, Bytes{0, 0, 0, 0, 0, 9, 0, 1, 32, 'a', 'b'}}) {
        TextGrid grid(heap);
        EXPECT_EQ(LoadTextGrid(grid, block), LoadOutcome::Whole);
        EXPECT_EQ(GridLines(grid).back().back(), '$');
        EXPECT_EQ(grid.Cursor(), (GridPos{1, 1}));
    }
}

TEST_F(TextGridTest, TextBytesThatWouldStandAsMarksAreNotLoaded) {
    for (char mark : {'\x04', '\x14'}) {
        TextGrid grid(heap);
        EXPECT_EQ(LoadTextGrid(grid, Block({"a", std::string("b") + mark})),
                  LoadOutcome::HoldsMarks);
    }
    EXPECT_EQ(LoadTextGrid(g, Block({"a", "b"}, 1, '\x04')), LoadOutcome::Whole)
        << "a leading byte is never shown";
}

// The text ends at its 00h only where the block ends; a 00h before would cut what follows.
TEST_F(TextGridTest, A00hBeforeTheBlocksEndIsNotLoaded) {
    const Bytes plain = Block({"ab"});
    // A second 00h E0h after the first leaves the text's own 00h short of the block's end, so the
    // load must refuse it though the text itself is plain.
    Bytes tagged_twice = plain;
    tagged_twice.insert(tagged_twice.end(), {0x00, 0xE0});
    const struct {
        const char* what;
        Bytes block;
        LoadOutcome outcome;
    } cases[] = {
        {"in a line", Block({std::string("a\0b", 3)}), LoadOutcome::HoldsNul},
        {"at a line's start", Block({"a", std::string("\0b", 2)}), LoadOutcome::HoldsNul},
        {"before the last byte of the text", Block({std::string("ab\0c", 4)}), LoadOutcome::HoldsNul},
        {"bytes past the type tag", tagged_twice, LoadOutcome::HoldsNul},
        {"as a line's leading byte", Block({"a", "b"}, 1, '\0'), LoadOutcome::Whole},
        {"only the block's own end", plain, LoadOutcome::Whole},
        {"the type tag missing", Bytes(plain.begin(), plain.end() - 1), LoadOutcome::Whole},
    };
    for (const auto& c : cases) {
        TextGrid grid(heap);
        EXPECT_EQ(LoadTextGrid(grid, c.block), c.outcome) << c.what;
    }
}

TEST_F(TextGridTest, LoadStopsAtLine1600WithTheEndMarkOnIt) {
    const std::vector<std::string> many(1700, "a");
    EXPECT_EQ(LoadTextGrid(g, Block(many)), LoadOutcome::Cut);
    EXPECT_EQ(g.lineCount, kGridLines);
    EXPECT_EQ(GridLines(g).back(), "a$");

    TextGrid long_paragraph(heap);
    EXPECT_EQ(LoadTextGrid(long_paragraph, Block({Repeated('x', 1600 * 38 + 5)})),
              LoadOutcome::Cut);
    EXPECT_EQ(long_paragraph.lineCount, kGridLines);
    EXPECT_EQ(GridLines(long_paragraph).back(), Repeated('x', 37) + "$");
}

TEST_F(TextGridTest, AtLine1600WhatNeedsAnotherLineIsRefusedAndNothingIsLost) {
    std::vector<std::string> text(1597, "a");
    // 81 characters and a mark fill 38, 38 and 6 cells. With the 1597 short paragraphs that makes
    // exactly 1600 lines.
    text.insert(text.begin(), Repeated('h', 38 * 2 + 5));  // three lines
    Load(text);
    ASSERT_EQ(g.lineCount, kGridLines);
    PutCursor(2, kGridLines);
    const Bytes before = StoreTextGrid(g);
    EXPECT_EQ(TypeKey(g, kEnter, false), Typed::Full);
    EXPECT_EQ(StoreTextGrid(g), before);
    EXPECT_EQ(g.Cursor(), (GridPos{2, kGridLines}));

    TextGrid full(heap);
    LoadTextGrid(full, Block({Repeated('x', 1600 * 38)}));
    full.cursorColumn = 5;
    EXPECT_EQ(TypeKey(full, 'y', false), Typed::Full) << "the mark stands in column 38";
    EXPECT_EQ(TypeKey(full, 'y', true), Typed::Done) << "overwriting needs no line";

    PutCursor(10, 1);
    // Nine characters stay on the first line, and the other 72 with their mark take two. That is
    // three lines as before, so Enter succeeds even in a full grid.
    EXPECT_EQ(TypeKey(g, kEnter, false), Typed::Done) << "the tail needs no more lines";
    EXPECT_EQ(g.lineCount, kGridLines);
    PutCursor(1, kGridLines);
    EXPECT_EQ(TypeKey(g, 'b', false), Typed::Done);
}

TEST_F(TextGridTest, EnterInAThreeLineParagraphRewrapsTheTail) {
    const std::string p = Alphabet(38 * 2 + 5);
    Load({p, "zz"});
    PutCursor(10, 1);
    Type("\r");
    ExpectText({p.substr(0, 9), p.substr(9), "zz"});
    EXPECT_EQ(g.lineCount, 4) << "the tail needs one line fewer than it had";
    EXPECT_EQ(g.Cursor(), (GridPos{1, 2}));

    Load({"ab", "cd"});
    PutCursor(1, 1);
    Type("\r");
    ExpectText({"", "ab", "cd"});
    // Row 3 is the end mark of "cd" once the first Enter has moved everything down a line.
    PutCursor(3, 3);
    Type("\r");
    ExpectText({"", "ab", "cd", ""});  // Enter on the end mark
}

TEST_F(TextGridTest, TypingInsertsAndPushesTheMarkOntoANewLine) {
    // 37 characters and the mark fill the line exactly, so one more character must open a line for
    // the mark.
    Load({Repeated('a', 37), "b"});
    PutCursor(1, 1);
    Type("x");
    ExpectText({"x" + Repeated('a', 37), "b"});
    EXPECT_EQ(GridLines(g)[1], "|");
    EXPECT_EQ(g.Cursor(), (GridPos{2, 1}));
    PutCursor(38, 1);
    Type("yz");
    ExpectText({"x" + Repeated('a', 36) + "yza", "b"});
    EXPECT_EQ(g.Cursor(), (GridPos{2, 2})) << "the cursor follows onto the next line";
    Type("\t");
    EXPECT_EQ(Paragraphs(g)[0].substr(37), "yz\ta");
}

TEST_F(TextGridTest, OverwriteReplacesButInsertsOnAMarkAndEnterSplits) {
    Load({"ab", "cd"});
    PutCursor(1, 1);
    Type("XY", true);
    ExpectText({"XY", "cd"});
    // After "XY" the cursor stands on the paragraph's mark. Replacing it would join "cd" to this
    // paragraph, so even in overwrite mode the key inserts.
    Type("Z", true);
    ExpectText({"XYZ", "cd"});  // typed on the paragraph's mark
    PutCursor(2, 2);
    Type("\r", true);
    ExpectText({"XYZ", "c", "d"});
}

TEST_F(TextGridTest, MarkKeysAreNotTyped) {
    Load({"ab"});
    EXPECT_EQ(TypeKey(g, TextEndMark, false), Typed::Ignored);
    EXPECT_EQ(TypeKey(g, LineEndMark, true), Typed::Ignored);
    ExpectText({"ab"});
    EXPECT_EQ(g.Cursor(), (GridPos{1, 1}));
}

TEST_F(TextGridTest, BackspaceJoinsParagraphsAndDeletesAcrossAWrap) {
    Load({"ab", "cd"});
    PutCursor(1, 2);
    Backspace(g);
    ExpectText({"abcd"});
    EXPECT_EQ(g.Cursor(), (GridPos{3, 1}));

    const std::string p = Alphabet(40);
    Load({p, "e"});
    PutCursor(1, 2);
    Backspace(g);
    ExpectText({p.substr(0, 37) + p.substr(38), "e"});
    EXPECT_EQ(g.Cursor(), (GridPos{38, 1}));

    Load({"ab", "", "cd"});
    PutCursor(3, 1);
    DeleteAt(g, g.Cursor());
    ExpectText({"ab", "cd"});
    Load({"a", Alphabet(38), "z"});
    PutCursor(2, 1);
    DeleteAt(g, g.Cursor());
    ExpectText({"a" + Alphabet(38), "z"});
    // The joined 'a' has shifted the alphabet by one, so column 5 holds its fourth character.
    PutCursor(5, 1);
    DeleteAt(g, g.Cursor());
    ExpectText({"a" + Alphabet(3) + Alphabet(38).substr(4), "z"});  // the line is gone again
}

TEST_F(TextGridTest, WhereNothingIsLeftToDeleteOrPassNothingChanges) {
    Load({"ab", "cd"});
    PutCursor(1, 1);
    Backspace(g);
    EXPECT_EQ(g.Cursor(), (GridPos{1, 1}));
    PutCursor(3, 2);
    DeleteAt(g, g.Cursor());
    CursorRight(g);
    ExpectText({"ab", "cd"});
    EXPECT_EQ(g.Cursor(), (GridPos{3, 2}));
}

TEST_F(TextGridTest, CursorMovesKeepToTheText) {
    // In the grid this is five lines: 38 characters, then 2 with the mark in column 3, "ab  " with
    // its mark in column 5, an empty line, and "xyz".
    Load({Alphabet(40), "ab  ", "", "xyz"});
    PutCursor(30, 1);
    CursorDown(g);
    EXPECT_EQ(g.Cursor(), (GridPos{3, 2})) << "onto the mark of a shorter line";
    CursorDown(g);
    CursorEnd(g);
    EXPECT_EQ(g.Cursor(), (GridPos{5, 3})) << "End stops on the mark after the blanks";
    CursorHome(g);
    CursorLeft(g);
    EXPECT_EQ(g.Cursor(), (GridPos{3, 2}));
    CursorLeft(g);
    CursorLeft(g);
    CursorLeft(g);
    EXPECT_EQ(g.Cursor(), (GridPos{38, 1})) << "the end of a wrapped line";
    CursorRight(g);
    EXPECT_EQ(g.Cursor(), (GridPos{1, 2}));
    PutCursor(3, 2);
    CursorRight(g);
    EXPECT_EQ(g.Cursor(), (GridPos{1, 3})) << "from a paragraph's mark to the next line";
    PutCursor(1, 1);
    CursorUp(g);
    CursorLeft(g);
    EXPECT_EQ(g.Cursor(), (GridPos{1, 1}));
    PutCursor(1, 5);
    CursorDown(g);
    EXPECT_EQ(g.Cursor(), (GridPos{1, 5})) << "the last line";
}

TEST_F(TextGridTest, CursorScrollsTheWindowAtItsEdges) {
    Load(std::vector<std::string>(40, "ab"));
    for (int i = 0; i < 37; ++i) CursorDown(g);
    EXPECT_EQ(g.firstLine, 27);
    EXPECT_EQ(g.cursorRow, 11);
    CursorDown(g);
    CursorDown(g);
    EXPECT_EQ(g.Cursor().line, 40);
    CursorEnd(g);
    CursorRight(g);
    EXPECT_EQ(g.Cursor(), (GridPos{3, 40})) << "nothing past the end mark";
    for (int i = 0; i < 12; ++i) CursorUp(g);
    EXPECT_EQ(g.firstLine, 28);
    EXPECT_EQ(g.cursorRow, 0);
    CursorHome(g);
    CursorLeft(g);
    EXPECT_EQ(g.firstLine, 27);
    EXPECT_EQ(g.Cursor(), (GridPos{3, 27}));
    g.cursorRow = 11;
    g.cursorColumn = 3;
    CursorRight(g);
    EXPECT_EQ(g.firstLine, 28);
    EXPECT_EQ(g.Cursor(), (GridPos{1, 39}));
}

// The cursor stands on a cell of the text: on or before its line's first mark.
bool CursorOnText(const TextGrid& g) {
    const GridPos cursor = g.Cursor();
    if (g.cursorRow >= kWindowRows || cursor.line > g.lineCount) return false;
    // The cursor's own cell is left out because it may be a mark; a mark in an earlier column
    // would put the cursor past the line's text.
    for (int column = 1; column < cursor.column; ++column) {
        if (IsMark(g.At({column, cursor.line}))) return false;
    }
    return true;
}

// Any run of keys keeps the grid a wrap of its paragraphs and the cursor on the text.
TEST_F(TextGridTest, RandomEditsKeepTheGridsShape) {
    std::minstd_rand random(17);
    // The remainder is taken directly because the standard fixes the numbers of minstd_rand but
    // not those of its distributions. With seed 17 a failing step can be reached again on any
    // library.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Load({Alphabet(70), "", "short", Alphabet(38)}, 40);
    for (int step = 0; step < 4000; ++step) {
        switch (pick(10)) {
            case 0:
                CursorUp(g);
                break;
            case 1:
                CursorDown(g);
                break;
            case 2:
                CursorLeft(g);
                break;
            case 3:
                CursorRight(g);
                break;
            case 4:
                pick(2) ? CursorHome(g) : CursorEnd(g);
                break;
            case 5:
                DeleteAt(g, g.Cursor());
                break;
            case 6:
                Backspace(g);
                break;
            case 7:
                TypeKey(g, kEnter, pick(2) == 0);
                break;
            default:
                TypeKey(g, static_cast<uint8_t>('a' + pick(26)), pick(4) == 0);
                break;
        }
        // The expected lines come from the grid's own paragraphs, so this catches a broken wrap or
        // stray mark, not a wrong character. ASSERT stops at the first bad step.
        ASSERT_EQ(GridLines(g), Wrapped(Paragraphs(g))) << "step " << step;
        ASSERT_TRUE(CursorOnText(g)) << "step " << step;
    }
}

}  // namespace
}  // namespace kelmo
