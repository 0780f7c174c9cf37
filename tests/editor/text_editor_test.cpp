/*
 * Drives the text editor through the program's own main loop, with scripted keys and an in-memory
 * screen and disk. A test builds a text block, stores it as the variable "notes", queues keys, and
 * runs the loop until the script has none left. Only then does it look at screen cells, the
 * cursor, the stored bytes or the saved flag. Queued keys do nothing before the run, so checks on
 * the editor's work must follow it. The fixture holds one program for the whole test, and a second
 * opening of the editor meets the state the first one left.
 */
#include "editor/text_editor.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <vector>

#include "machine/timer.h"
#include "formats/text_block.h"
#include "lists/panel.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/rig.h"
#include "tests/rig/ticonv_judge.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using Bytes = std::vector<uint8_t>;

// The position stands in the window's bottom frame: the text rows above it are 6 to 17, and text
// starts at column 21.
constexpr int kPositionRow = 18, kPositionColumn = 22;

// Paragraphs are joined by 0Dh 20h, with none after the last. The cursor counts bytes from 1,
// separators included, so one past the text's length is its end.
Bytes Block(const std::vector<std::string>& paragraphs, uint16_t cursor = 1) {
    Bytes text;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) text.insert(text.end(), {0x0D, 0x20});
        text.insert(text.end(), paragraphs[i].begin(), paragraphs[i].end());
    }
    return text_block::MakeTextBlock(text, cursor);
}

// The program on its main screen with the TEXT variable "notes" selected in folder main, which
// the archive panel shows; E opens the editor.
class TextEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { p.config.joke_range = 0; }
    // The records of both lists are freed first, as they still count as allocated; a difference
    // after that is a block that was never given back, or one counted twice.
    void TearDown() override {
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
        EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total) << "heap totals";
    }
    // Builds the lists from nothing, so a test that calls it again must free the old records
    // first. The folder goes in before its variable, and the screen is drawn last, to show the
    // selection.
    void Prepare(const Bytes& block) {
        test::PrepareLists(p);
        ASSERT_EQ(InsertFolder(p.devices.heap, p.archive, MakeVarName("main")),
                  FolderInsert::Entered);
        VarEntry e;
        e.name = MakeVarName("notes");
        e.type = var_type::kText;
        e.data = CountedBlock(p.devices.heap, block);
        // The size leaves out four bytes of the data, a relation that must hold again after F9
        // stores a new text.
        e.size = e.dataSize() - 4;
        ASSERT_TRUE(InsertVariable(p.devices.heap, p.archive, std::move(e)));
        Notes().selected = true;
        DrawMainScreen(p);
    }
    // Looked up at each call, because the entry was moved into the list and the editor may replace
    // its data.
    VarEntry& Notes() { return *EntryAt(p.archive, 1, 2); }
    Bytes NotesData() { return Bytes(Notes().data.bytes().begin(), Notes().data.bytes().end()); }
    // Only queues the keys that open the editor, and returns the script so that a test can chain
    // its own after them.
    test::TestProgram& Open() { return script.Wait(10).Keys("E").Wait(10); }
    // The main loop until the script is used up; the screen then shows where it waits.
    void Run() { EXPECT_THROW(MainLoop(p), ScriptExhausted); }
    std::string Row(int row) { return test::RowText(p.host.text, row); }
    // Only the right end is trimmed, so expected status texts keep their leading space.
    std::string Status() { return TrimRight(Row(kStatusRow)); }
    std::string Cells(int row, int column, int width) {
        return test::RowText(p.host.text, row, column, width);
    }
    std::string Position() { return Cells(kPositionRow, kPositionColumn, 8); }

    test::TestProgram script;
    Program& p = script.program;
};

// Cursor 3 is the third letter of "Hello", at column 21 + 2 = 23. The five letters end at column
// 25, so the paragraph mark is at 26, in its own colour.
TEST_F(TextEditorTest, OpensWithTheTextTheMarksAndTheCursorAtItsCell) {
    Prepare(Block({"Hello", "", "A paragraph that runs on past its line end."}, 3));
    Open();
    Run();
    test::ExpectScreen(p.host.text, "editor_window");
    EXPECT_EQ(p.host.video.cursor_shape, CursorShape::Underline);
    EXPECT_EQ(p.host.video.cursor_column, 23);
    EXPECT_EQ(p.host.video.cursor_row, 6);
    EXPECT_EQ(p.host.text.At(26, 6).attr, 0x1B) << "the mark";
    EXPECT_EQ(p.host.text.At(25, 6).attr, 0x1F);
}

TEST_F(TextEditorTest, EscLeavesTheVariableAndTheSavedState) {
    const Bytes block = Block({"ab", "cd"});
    Prepare(block);
    Open().Keys("xyz").Key(test::kEnter).Key(test::kBackspace).Key(test::kEsc);
    Run();
    EXPECT_EQ(NotesData(), block);
    EXPECT_TRUE(p.flags.archive_saved);
    EXPECT_EQ(p.host.video.cursor_shape, CursorShape::Hidden);
    EXPECT_EQ(Status().substr(0, 10), "   1 file ") << "the panels' summaries back";
    EXPECT_EQ(p.screen.level, 0) << "the window closed";
}

// Down and End reach the end of "cd"; the keys then make "cde" and a new paragraph "f". With two
// separators that is 2 + 2 + 3 + 2 + 1 = 10 bytes, so the cursor is stored as 11.
TEST_F(TextEditorTest, F9StoresTheEditedTextAndMarksTheArchiveNotSaved) {
    Prepare(Block({"ab", "cd"}));
    Open()
        .Key(test::Extended(scan::kDown))
        .Key(test::Extended(scan::kEnd))
        .Keys("e")
        .Key(test::kEnter)
        .Keys("f")
        .Key(test::FunctionKey(9));
    Run();
    EXPECT_EQ(NotesData(), Block({"ab", "cde", "f"}, 11));
    EXPECT_EQ(Notes().size, Notes().dataSize() - 4);
    EXPECT_FALSE(p.flags.archive_saved);
    EXPECT_EQ(p.host.video.cursor_shape, CursorShape::Hidden);
}

// The calculator's characters in the window, each as libticonv reads its code; 80h to FFh in
// rows of 32, then the letters and signs a French or German text holds.
TEST_F(TextEditorTest, ShowsTheCalculatorsCharacters) {
    std::vector<std::string> rows;
    for (int first = 0x80; first < 0x100; first += 32) {
        std::string row;
        for (int code = first; code < first + 32; ++code) row += static_cast<char>(code);
        rows.push_back(row);
    }
    // The literal is split after DFh because the "e" that follows would be read as another digit
    // of the hex escape.
    rows.push_back("Gr\xFC\xDF" "e \x8C\x88\x8E\x80 \x16 \x9D caf\xE9");
    Prepare(Block(rows));
    Open();
    Run();
    // Each row is a paragraph short enough for one line, and each code takes one cell, so the byte
    // count is also the width to read.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Cells(6 + static_cast<int>(i), 21, static_cast<int>(rows[i].size())),
                  test::JudgeUtf8Of(rows[i]))
            << "row " << i;
    }
}

// Typed in UTF-8, stored as the calculator's codes; a character it has not is refused.
TEST_F(TextEditorTest, TypedCharactersAreStoredAsTheCalculatorsCodes) {
    Prepare(Block({""}));
    Open().Utf8Keys("Grüße€→").Key(test::FunctionKey(9));
    Run();
    // Seven characters are typed and the euro sign is refused: six codes are stored, and the
    // cursor stands at 7.
    const Bytes expected = Block({test::JudgeCodesOf("Grüße→")}, 7);
    EXPECT_EQ(NotesData(), expected);
    // The codes of "Grüße" are also spelled out, so that the check does not rest on the judge
    // alone.
    EXPECT_EQ(Bytes(expected.begin() + 9, expected.begin() + 14), (Bytes{0x47, 0x72, 0xFC, 0xDF, 0x65}));
}

TEST_F(TextEditorTest, ACharacterTheCalculatorHasNotIsRefusedWithANote) {
    Prepare(Block({""}));
    Open().Utf8Keys("a€");
    Run();
    EXPECT_EQ(Status(), " The TI-92 has no character \"€\": not typed");
    EXPECT_EQ(Cells(6, 21, 2), "a♦") << "a, then the end of the text";
}

// Esc forgets the edit but not the modes: when the editor opens again, X replaces the "a" instead
// of pushing it right.
TEST_F(TextEditorTest, InsertModeAndMarksKeepTheLastChoice) {
    Prepare(Block({"ab"}));
    Open().Key(test::Extended(scan::kIns)).Key(test::FunctionKey(10)).Key(test::kEsc);
    Open().Keys("X");
    Run();
    EXPECT_EQ(Cells(kStatusRow, 70, 9), "Overwrite");
    EXPECT_EQ(Cells(6, 21, 4), "Xb  ") << "overwritten; the end mark not drawn";
}

TEST_F(TextEditorTest, ModesToggleBack) {
    Prepare(Block({"ab"}));
    Open().Key(test::Extended(scan::kIns)).Key(test::FunctionKey(10)).Key(test::kEsc);
    Open().Key(test::Extended(scan::kIns)).Key(test::FunctionKey(10)).Keys("X");
    Run();
    EXPECT_EQ(Cells(kStatusRow, 70, 9), "   Insert");
    EXPECT_EQ(Cells(6, 21, 4), "Xab\u2666");
}

// A line number of four digits takes a cell of the frame, which comes back with three.
TEST_F(TextEditorTest, PositionShowsEveryDigitOfTheLine) {
    Prepare(Block(std::vector<std::string>(1300, "ab"), 1 + 4 * 1233 + 1));
    Open();
    Run();
    EXPECT_EQ(Position(), " 2:1234\u2500");
    EXPECT_EQ(p.host.video.cursor_row, 17) << "the bottom row";
}

TEST_F(TextEditorTest, PageUpIs37LinesUp) {
    Prepare(Block(std::vector<std::string>(1300, "ab"), 1 + 4 * 1233 + 1));
    Open().Key(test::Extended(scan::kPgUp));
    Run();
    EXPECT_EQ(Position(), " 2:1197\u2500");
    EXPECT_EQ(p.host.video.cursor_row, 6) << "the top row";
    EXPECT_EQ(Cells(6, 21, 3), "ab\u00b6");
}

TEST_F(TextEditorTest, TheFrameComesBackAfterAFourDigitLine) {
    Prepare(Block(std::vector<std::string>(1300, "ab"), 1 + 4 * 1233 + 1));
    Open();
    // Seven pages are 259 lines, from 1234 to 975, the first stop with three digits.
    for (int i = 0; i < 7; ++i) script.Key(test::Extended(scan::kPgUp));
    Run();
    EXPECT_EQ(Position(), " 2:975\u2500\u2500");
}

TEST_F(TextEditorTest, CutTextSaysSoOnTheStatusLine) {
    Prepare(Block(std::vector<std::string>(1700, "a")));
    Open();
    Run();
    EXPECT_EQ(Status(), " The text goes on past line 1,600: it is cut there");
}

TEST_F(TextEditorTest, NoteGivesWayToTheKeyHelpAtTheNextKey) {
    Prepare(Block(std::vector<std::string>(1700, "a")));
    Open().Key(test::Extended(scan::kRight));
    Run();
    EXPECT_EQ(Status().substr(0, 18), " ESC-Forget edit  ");
    EXPECT_EQ(Cells(kStatusRow, 70, 9), "   Insert");
    EXPECT_EQ(Position(), " 2:  1\u2500\u2500");
}

// The file holds the unsaved "x", and the separator 0Dh 20h becomes CR LF. The "y" typed
// afterwards lands right behind the "x", which shows that the name prompt did not move the cursor.
TEST_F(TextEditorTest, F2WritesTheTextAsItStandsAndEditingGoesOn) {
    Prepare(Block({"ab", "cd"}));
    Open().Keys("x").Key(test::FunctionKey(2)).Wait(10).Keys("out").Key(test::kEnter).Keys("y");
    Run();
    const auto file = p.host.disk.ReadFile("out.TXT");
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->begin(), file->end()), "xab\r\ncd");
    EXPECT_EQ(Cells(6, 21, 5), "xyab\u00b6");
    EXPECT_EQ(p.host.video.cursor_shape, CursorShape::Underline);
    EXPECT_EQ(p.host.video.cursor_column, 23);
    EXPECT_EQ(Status().substr(0, 16), " ESC-Forget edit");
}

TEST_F(TextEditorTest, FailedExportSaysWhyOnTheStatusLine) {
    Prepare(Block({"ab"}));
    // Makes the disk report that it is full; the message carries the system's text for that error,
    // and no part of the file may remain.
    p.host.disk.SetWriteProbe([](size_t) { return ENOSPC; });
    Open().Key(test::FunctionKey(2)).Wait(10).Keys("out").Key(test::kEnter);
    Run();
    EXPECT_EQ(Status(), " Cannot write \"out.TXT\": No space left on device");
    EXPECT_FALSE(p.host.disk.Exists("out.TXT"));
}

// The second case gives its string a length, since the bare literal would end at its 00h.
TEST_F(TextEditorTest, TextHoldingBytesTheEditorCannotShowStaysClosed) {
    const struct {
        Bytes block;
        const char* message;
    } cases[] = {
        {Block({"a\x04z"}), "This text holds the bytes 04h or 14h, which the editor cannot show: not opened"},
        {Block({std::string("a\0z", 3)}), "This text holds 00h before its end, which the editor cannot show: not opened"},
    };
    for (const auto& c : cases) {
        Prepare(c.block);
        Open();
        Run();
        EXPECT_EQ(Status(), std::string(" ") + c.message);
        EXPECT_EQ(p.screen.level, 0);
        EXPECT_EQ(NotesData(), c.block) << c.message;
        // Empties both lists for the next case, which runs on the same program and fills them
        // again.
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
    }
}

}  // namespace
}  // namespace kelmo
