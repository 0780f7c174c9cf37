// The calculator's characters through the command line: dir and ls print them in UTF-8 (a
// control code as \xNN), get takes back every name printed and names its file in UTF-8, each
// checked against libticonv's conversion of the same bytes.
#include <gtest/gtest.h>

#include "archive/save.h"
#include "calc/backup_image.h"
#include "formats/ti_chars.h"
#include "formats/ti_file.h"
#include "tests/cli/cli_rig.h"
#include "tests/rig/ticonv_judge.h"
#include "ui/text.h"

namespace kelmo::test {
namespace {

struct NameCase {
    // The calculator's own bytes. A literal is split where a letter that is also a hex digit
    // follows an escape, as in "\xDF" "e", since the compiler would otherwise read the letter into
    // the escape.
    std::string codes;
    std::string printed;  // what dir prints; "" for libticonv's UTF-8 of the codes
};

// The table's order matters: the fixture stores the variables in this order, and the dir test
// expects its rows in the same one.
const std::vector<NameCase>& Names() {
    static const std::vector<NameCase> names = {
        {"caf\xE9", ""},           {"gr\xFC\xDF" "e", ""},  {"\x8C\x88\x8E\x80", ""},  // πθΣα
        {"x\x9Dy", ""},            {"a\x16" "b", ""},        {"\xC4\xD6\xDC", ""},      // x≠y a→b ÄÖÜ
        {"\xA8\xB2\xBE\xFF", ""},  {"t\x01", "t\\x01"},
    };
    return names;
}

std::string Printed(const NameCase& c) {
    return c.printed.empty() ? JudgeUtf8Of(c.codes) : c.printed;
}

class CalcCharsCliTest : public ::testing::Test {
  protected:
    CalcCharsCliTest() {
        calc::CalcMemory memory;
        memory.folders = {{"main", {}}};
        for (const NameCase& c : Names()) {
            // Of the seven bytes, three follow the first four, and 3 is the size that the listings
            // below expect.
            memory.folders[0].variables.push_back({c.codes, var_type::kString, {0, 0, 0, 3, 1, 0, 0x2D}});
        }
        // EXPECT, because gtest's ASSERT macros return from the function and cannot stand in a
        // constructor.
        EXPECT_TRUE(Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(memory), Replace::Allowed));
        const std::string ini = "LPT1_DEVICE=virtual\nVIRTUAL_TI92_MEMORY=calc.mem\n";
        EXPECT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"), {ini.begin(), ini.end()}, Replace::Allowed));
    }
    CommandRig rig;
};

TEST_F(CalcCharsCliTest, DirPrintsTheCalculatorsCharacters) {
    ASSERT_EQ(rig.Run({"dir"}), cli::kExitOk) << rig.err;
    std::string expected;
    for (const NameCase& c : Names()) expected += "main\t" + Printed(c) + "\tSTR\t3\n";
    EXPECT_EQ(rig.out, expected);
}

TEST_F(CalcCharsCliTest, GetTakesEveryPrintedNameAndNamesItsFileInUtf8) {
    for (const NameCase& c : Names()) {
        // With codes 't', 01h the operand is main\t\x01: the first backslash ends the folder, and
        // the second has to be read back as the start of an escape.
        const std::string full = "main\\" + Printed(c);
        ASSERT_EQ(rig.Run({"get", full}), cli::kExitOk) << full << ": " << rig.err;
        // Built from the converted codes and not from Printed, whose \x01 is text for the screen;
        // the file for 't', 01h is t_.92s.
        const std::string file = SafeFileName(JudgeUtf8Of(c.codes)) + ".92s";
        const auto bytes = Disk().ReadFile(rig.File(file));
        ASSERT_TRUE(bytes) << file;
        const auto contents = ReadTiFile(*bytes);
        ASSERT_TRUE(contents && contents->items.size() == 1) << file;
        // Compares raw codes, so a name that was converted on its way into the file would fail
        // even if it printed the same.
        EXPECT_EQ(TrimRight(NameText(contents->items[0].name)), c.codes) << file;
        ASSERT_EQ(rig.Run({"ls", file}), cli::kExitOk) << rig.err;
        EXPECT_EQ(rig.out, "main\t" + Printed(c) + "\tSTR\t3\n") << file;
    }
    EXPECT_TRUE(Disk().Exists(rig.File("t_.92s"))) << "a control code never reaches a file name";
}

TEST_F(CalcCharsCliTest, ANameWithACharacterTheCalculatorHasNotIsWrongUsage) {
    EXPECT_EQ(rig.Run({"get", "main\\\xE2\x82\xAC"}), cli::kExitUsage);  // €
    EXPECT_NE(rig.err.find("FOLDER\\NAME"), std::string::npos) << rig.err;
}

TEST_F(CalcCharsCliTest, FileNamesInMessagesAreUtf8ButNoOverrideOrControl) {
    // No such file is written, so ls has to name it in an error. The letters stay UTF-8, while
    // U+202E comes out as its three bytes, each escaped.
    rig.Run({"ls", "gr\xC3\xBC\xC3\x9F" "e\xE2\x80\xAE\x07.92s"});  // Grüße, U+202E, BEL
    EXPECT_NE(rig.err.find("gr\xC3\xBC\xC3\x9F" "e\\xE2\\x80\\xAE\\x07.92s"), std::string::npos)
        << rig.err;
}

}  // namespace
}  // namespace kelmo::test
