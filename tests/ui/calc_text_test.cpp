// The calculator's characters on the text page and through the terminal writer: every code as
// libticonv reads it (a control code as its picture), in ASCII forms without UTF-8, and the
// program's own characters of code page 437 untouched beside them.
#include <gtest/gtest.h>

#include "formats/ti_chars.h"
#include "platform/cp437.h"
#include "platform/terminal/screen_writer.h"
#include "tests/platform/terminal/vterm_screen.h"
#include "tests/rig/rig.h"
#include "tests/rig/ticonv_judge.h"
#include "ui/buttons.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

class CalcTextTest : public ::testing::Test {
  protected:
    // Codes 01h to FFh, 64 to a row from row 0; a frame corner of the PC's own after them.
    void WriteAllCodes() {
        for (int code = 1; code < 256; ++code) {
            WriteColourText(ui, code % 64, code / 64, CalcText(std::string(1, static_cast<char>(code))));
        }
        WriteColourText(ui, 0, 5, "\xC9\xCD" + CalcText("\x80\x9A") + "\xBB");
    }
    static char32_t Expected(uint8_t code) {
        const char32_t judged = test::JudgeUnicodeOf(std::string(1, static_cast<char>(code)))[0];
        if (code == 0x0E) return U'†';  // the anchor and the square terminals draw two cells wide
        if (code == 0x10) return U'▪';
        return TiIsControl(code) ? 0x2400 + judged : judged;
    }
    test::TestProgram rig;
    UiContext& ui = rig.program;
};

TEST_F(CalcTextTest, EveryCodeReachesTheTerminalAsTheCalculatorsCharacter) {
    WriteAllCodes();
    ScreenWriter writer({});
    test::VtermScreen term(80, 25);
    term.Write(writer.Frame(ui.host, {80, 25}));
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(uint32_t(term.At(code % 64, code / 64).glyph), uint32_t(Expected(uint8_t(code))))
            << "code " << std::hex << code;
    }
    EXPECT_EQ(test::RowText(ui.host.text, 5, 0, 5), "╔═αx\u0305╗") << "x̄ takes one cell";
    EXPECT_EQ(test::RowText(ui.host.text, 1, 0, 1), "@");
}

TEST_F(CalcTextTest, WithoutUtf8TheNearestAsciiFormOrAQuestionMark) {
    WriteAllCodes();
    ScreenWriter writer({.utf8 = false});
    const std::string frame = writer.Frame(ui.host, {80, 25});
    for (unsigned char byte : frame) ASSERT_LT(byte, 0x80);
    test::VtermScreen term(80, 25);
    term.Write(frame);
    const std::pair<uint8_t, char> cases[] = {
        {0xE9, 'e'}, {0xFC, 'u'}, {0xC0, 'A'}, {0xD5, 'O'}, {0x8C, 'p'}, {0x80, 'a'},
        {0x9C, '<'}, {0x9D, '#'}, {0x16, '>'}, {0x0A, '?'}, {0xDF, 's'}, {0x0E, '?'},
    };
    for (const auto& [code, ascii] : cases) {
        EXPECT_EQ(uint32_t(term.At(code % 64, code / 64).glyph), uint32_t(ascii))
            << "code " << std::hex << int(code);
    }
    EXPECT_EQ(uint32_t(term.At(0, 5).glyph), uint32_t('+')) << "the frame as before";
}

// A file name in UTF-8 shows whole in the question.
TEST_F(CalcTextTest, AFileQuestionShowsTheFileNamesCharacters) {
    EXPECT_THROW(AskFileConflict(ui, " Save ", "\xCE\xB1\xE2\x86\x92x.92e"), ScriptExhausted);  // α→x
    EXPECT_NE(test::ScreenText(ui.host.text).find("File \"α→x.92e\" already exists."), std::string::npos)
        << test::ScreenText(ui.host.text);
}

}  // namespace
}  // namespace kelmo
