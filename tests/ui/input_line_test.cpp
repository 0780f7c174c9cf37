/*
 * Types scripted keys into the one-line input window and checks the returned text, the cells of
 * the field and the cursor. Scripts that end in Enter or Esc let InputLine return, and the page
 * must then be as it was before the call. Scripts without such a key end in ScriptExhausted with
 * the window still up, so the tests can read the field as the user would see it.
 */
#include "ui/input_line.h"

#include <gtest/gtest.h>

#include "machine/mouse.h"
#include "machine/timer.h"
#include "platform/headless/headless_frontend.h"
#include "tests/rig/rig.h"
#include "ui/screen.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

class InputLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallTimer(ui);
        ResetMouse(ui);
        ClearScreen(ui, attr::kBackground);
        // The cursor starts hidden, which is the state EditingKeys expects to find again after
        // InputLine returns.
        HideCursor(ui);
    }
    std::string Rename(uint8_t max_len = 8) {
        return InputLine(ui, " Rename variable ", "New name", max_len);
    }
    // The characters of the field's first cells, on row 12 from column 40.
    std::string Field(int cells) {
        // Takes one byte from each cell, which is enough for ASCII; the test with calculator
        // characters reads them through test::RowText.
        std::string text;
        for (int x = 40; x < 40 + cells; ++x) text += static_cast<char>(ui.host.text.At(x, 12).ch);
        return text;
    }
    test::TestProgram rig;
    UiContext& ui = rig.program;
};

TEST_F(InputLineTest, WindowFieldAndCursor) {
    rig.Keys("ab");
    EXPECT_THROW(Rename(), ScriptExhausted);
    test::ExpectScreen(ui.host.text, "ui_input_line_rename");
    // The field starts at column 40 and two characters are typed, so the cursor waits on 42.
    EXPECT_EQ(ui.host.video.cursor_column, 42);
    EXPECT_EQ(ui.host.video.cursor_row, 12);
    EXPECT_EQ(ui.host.video.cursor_shape, CursorShape::Underline);
}

TEST_F(InputLineTest, TypingStopsAtMaxLen) {
    rig.Keys("abcdefghij");
    EXPECT_THROW(Rename(), ScriptExhausted);
    // Nine cells are read for a limit of eight: the blank in the last one shows that the i was not
    // drawn.
    EXPECT_EQ(Field(9), "abcdefgh ");
    EXPECT_EQ(ui.host.video.cursor_column, 48) << "on the ninth field cell";
}

TEST_F(InputLineTest, EditingKeys) {
    struct Case {
        const char* how;
        void (*script)(test::TestProgram&);
        // Esc and a bare Enter both give an empty string, so a caller cannot tell them apart by
        // the result.
        const char* want;
    };
    // A result holds one byte for a character, in the calculator's codes: ü comes back as FC, and
    // the typed 84, ä in code page 437, as E4. One literal is split before its e, which would
    // otherwise be read as a further hex digit of \xDF.
    const Case cases[] = {
        {"typed and Enter", [](test::TestProgram& r) { r.Keys("Prog1 x").Key(test::kEnter); },
         "Prog1 x"},
        {"ten letters", [](test::TestProgram& r) { r.Keys("abcdefghij").Key(test::kEnter); },
         "abcdefgh"},
        {"Backspace",
         [](test::TestProgram& r) {
             r.Keys("abc").Key(test::kBackspace).Keys("d").Key(test::kEnter);
         },
         "abd"},
        {"Backspace on empty",
         [](test::TestProgram& r) { r.Key(test::kBackspace).Keys("a").Key(test::kEnter); }, "a"},
        {"Esc", [](test::TestProgram& r) { r.Keys("abc").Key(test::kEsc); }, ""},
        {"Enter alone", [](test::TestProgram& r) { r.Key(test::kEnter); }, ""},
        {"keys that do nothing",
         [](test::TestProgram& r) {
             // A character added by one of these keys would show between the a and the b.
             r.Keys("a").Key(test::kTab).Keys("{|}~\x7F");
             // The loop variable shares its name with the namespace, but a name before :: is
             // looked up among namespaces and types, so scan::kLeft still finds the constant.
             for (uint8_t scan : {scan::kLeft, scan::kRight, scan::kDel, scan::kHome, scan::kEnd})
                 r.Key(test::Extended(scan));
             r.Keys("b").Key(test::kEnter);
         },
         "ab"},
        {"characters beyond ASCII as the calculator's codes",
         [](test::TestProgram& r) { r.Utf8Keys("Grüße").Keys("\x84").Key(test::kEnter); },
         "Gr\xFC\xDF" "e\xE4"},
        {"characters the calculator has not, or not in a name, refused",
         [](test::TestProgram& r) { r.Utf8Keys("a€→b").Key(test::kEnter); }, "ab"},
    };
    for (const Case& c : cases) {
        const TextPage before = ui.host.text;
        c.script(rig);
        EXPECT_EQ(Rename(), c.want) << c.how;
        EXPECT_EQ(ui.host.text.cells, before.cells) << c.how;
        EXPECT_EQ(ui.host.video.cursor_shape, CursorShape::Hidden) << c.how;
    }
}

TEST_F(InputLineTest, CharactersShowAsTheCalculatorsAndARefusalSaysWhy) {
    WriteStatusLine(ui, kStatusRow, "ESC to skip");
    rig.Utf8Keys("θé€");
    EXPECT_THROW(Rename(), ScriptExhausted);
    EXPECT_EQ(test::RowText(ui.host.text, 12, 40, 3), "θé ");
    // The note is 41 cells long, as € takes one cell though it is three bytes in UTF-8.
    EXPECT_EQ(test::RowText(ui.host.text, kStatusRow, 1, 41), "The TI-92 has no character \"€\": not typed");
}

TEST_F(InputLineTest, TheNoteGoesAtTheNextKey) {
    WriteStatusLine(ui, kStatusRow, "ESC to skip");
    const TextPage before = ui.host.text;
    rig.Utf8Keys("θ€").Key(test::kEnter);
    // Enter is the next key here: it both ends the input and brings the old status line back, and
    // 88 is the calculator's code for θ.
    EXPECT_EQ(Rename(), "\x88");
    EXPECT_EQ(ui.host.text.cells, before.cells);
}

TEST_F(InputLineTest, BackspaceClearsTheCell) {
    rig.Keys("abc").Key(test::kBackspace);
    EXPECT_THROW(Rename(), ScriptExhausted);
    EXPECT_EQ(Field(3), "ab ");
    EXPECT_EQ(ui.host.video.cursor_column, 42);
}

TEST_F(InputLineTest, MaxLenIsCappedAtNineteen) {
    rig.Keys(std::string(25, 'z')).Key(test::kEnter);
    // The caller asks for 30 and 25 are typed, so the 19 that remain come from InputLine's own
    // limit.
    EXPECT_EQ(InputLine(ui, " Mask ", "", 30), std::string(19, 'z'));
}

}  // namespace
}  // namespace kelmo
