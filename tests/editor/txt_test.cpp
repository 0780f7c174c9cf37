/*
 * Tests the way of texts between the calculator's TEXT form and TXT files, in both directions. The
 * plain tests call the conversions alone. The import tests write a file into the program's folder,
 * run LoadTxtToVariable and look at the archive or the screen; the export tests run SaveTextAsTxt
 * on a loaded grid and read the file back. Answers to questions must be put into the script before
 * the call that asks them. When the script runs out, ScriptExhausted ends the call and leaves the
 * question or message on the screen for the test to read.
 */
#include "editor/txt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/text_grid.h"
#include "formats/text_block.h"
#include "lists/panel.h"
#include "shell/program.h"
#include "tests/rig/rig.h"
#include "tests/rig/ticonv_judge.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using Bytes = std::vector<uint8_t>;

// A string_view made from a literal ends at its first 00h, while one made from a std::string keeps
// its full length.
Bytes Of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes Block(const std::vector<std::string>& paragraphs) {
    Bytes text;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        // 0Dh ends a paragraph and 20h is the leading byte of the next line. MakeTextBlock
        // supplies the one before the first paragraph, so the loop starts without it.
        if (i > 0) text.insert(text.end(), {0x0D, 0x20});
        text.insert(text.end(), paragraphs[i].begin(), paragraphs[i].end());
    }
    return text_block::MakeTextBlock(text, 1);
}

TEST(TxtTest, ExportNameGetsTxtUnlessADotStandsInPositionsTwoToNine) {
    for (const auto& [typed, name] :
         {std::pair{"NOTES", "NOTES.TXT"}, std::pair{"A.B", "A.B"},
          std::pair{"LONGNAME12", "LONGNAME.TXT"}, std::pair{".X", ".X.TXT"},
          std::pair{"ABCDEFGH.I", "ABCDEFGH.I"}, std::pair{"ABCDEFGHI.J", "ABCDEFGH.TXT"}}) {
        EXPECT_EQ(TxtFileName(typed), name) << typed;
    }
}

TEST(TxtTest, ExportJoinsParagraphsWithCrLfAndKeepsNoWrapping) {
    HeapTotals heap;
    const std::string fifty(50, 'w');
    for (const auto& [paragraphs, file] :
         {std::pair{std::vector<std::string>{"ab", "cd"}, Of("ab\r\ncd")},
          std::pair{std::vector<std::string>{"ab", ""}, Of("ab\r\n")},
          std::pair{std::vector<std::string>{fifty, "x"}, Of(fifty + "\r\nx")},
          std::pair{std::vector<std::string>{""}, Bytes{}}}) {
        TextGrid grid(heap);
        LoadTextGrid(grid, Block(paragraphs));
        EXPECT_EQ(TxtFromGrid(grid), file) << paragraphs[0];
    }
}

// Every code of 80h to FFh and the signs of French and German texts, written as libticonv
// writes them in UTF-8.
TEST(TxtTest, ExportWritesTheCalculatorsCharactersInUtf8) {
    HeapTotals heap;
    std::string high;
    for (int code = 0x80; code < 0x100; ++code) high += static_cast<char>(code);
    // The blanks also end the hex escapes, which would otherwise take in any hex digit that
    // follows.
    const std::string signs = "caf\xE9 \x16 \x9D \x09 \x01";
    TextGrid grid(heap);
    LoadTextGrid(grid, Block({high, signs}));
    EXPECT_EQ(TxtFromGrid(grid), Of(test::JudgeUtf8Of(high) + "\r\n" + test::JudgeUtf8Of(signs)));
    grid.cells.Release();
}

TEST(TxtTest, ImportOfADosFileGivesTheLineEndsTheirLeadingBytes) {
    const Bytes block = text_block::MakeTextBlock(text_block::TextFromTxt(Of("ab\r\ncd\r\n")), 1);
    // The LF of each CR LF has become a second 0Dh, which serves as the next line's leading byte.
    // The length 13 is 2 for the cursor, 1 leading byte, 8 of text and 2 for the closing 00h and
    // E0h.
    EXPECT_EQ(block, (Bytes{0, 0, 0, 0, 0, 13, 0, 1, 0x20, 'a', 'b', 0x0D, 0x0D, 'c', 'd', 0x0D,
                            0x0D, 0x00, 0xE0}));
    HeapTotals heap;
    TextGrid grid(heap);
    LoadTextGrid(grid, block);
    // The last CR LF opens an empty third paragraph, and that is what brings it back on export.
    EXPECT_EQ(grid.lineCount, 3);
    EXPECT_EQ(TxtFromGrid(grid), Of("ab\r\ncd\r\n"));
}

TEST(TxtTest, ImportOfAnLfOnlyFileKeepsEveryCharacter) {
    const Bytes text = text_block::TextFromTxt(Of("ab\ncd\n\nef"));
    // A lone LF becomes two bytes, 0Dh and a blank. Without the added blank, the first character
    // of the next line would be taken as its leading byte and vanish: "cd" would show as "d".
    EXPECT_EQ(text, Of("ab\r cd\r \r ef"));
    HeapTotals heap;
    TextGrid grid(heap);
    LoadTextGrid(grid, text_block::MakeTextBlock(text, 1));
    EXPECT_EQ(TxtFromGrid(grid), Of("ab\r\ncd\r\n\r\nef"));
}

// The program with its lists, in a folder of its own where the test writes its files.
class TxtImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.config.joke_range = 0;
        test::PrepareLists(p);
    }
    void TearDown() override {
        // Both lists give their records back before the totals are compared, so a difference means
        // that some path kept or lost memory of the program's heap.
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
        EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total) << "heap totals";
    }
    void File(const std::string& name, const std::string& bytes) {
        // Binary mode keeps CR and LF as given on any platform. The stream is a temporary, closed
        // at the end of this statement, so the file is complete when an import opens it.
        std::ofstream(script.own_dir->path() / name, std::ios::binary) << bytes;
    }
    VarEntry* Find(const char* folder, const char* name) {
        // List 0 holds the folders and list t the variables of folder t. Slot 1 is passed over
        // because it holds no variable: an empty folder has a SlotCount of 1.
        for (int t = 1; t <= FolderCount(p.archive); ++t) {
            if (EntryAt(p.archive, 0, t)->name != MakeVarName(folder)) continue;
            for (int slot = 2; slot <= SlotCount(p.archive, t); ++slot) {
                if (EntryAt(p.archive, t, slot)->name == MakeVarName(name))
                    return EntryAt(p.archive, t, slot);
            }
        }
        return nullptr;
    }
    Bytes Data(const char* name) {
        const VarEntry* e = Find("main", name);
        // A missing variable gives a single EEh, which equals no block, the shortest being 11
        // bytes. The comparison then fails with a message instead of a null pointer being
        // followed.
        return e ? Bytes(e->data.bytes().begin(), e->data.bytes().end()) : Bytes{0xEE};
    }
    // Runs the import until it ends or waits for what the script does not give.
    bool Import(const std::string& file, bool* waited = nullptr) {
        try {
            return LoadTxtToVariable(p, file);
        } catch (const ScriptExhausted&) {
            // waited is set here but not cleared at the start, so callers begin with false.
            // Without it, an import left waiting looks the same as one that was refused: both
            // return false.
            if (waited) *waited = true;
            return false;
        }
    }
    std::string Screen() { return test::ScreenText(p.host.text); }
    void EnterMain() { p.archive.folder = 1; }

    // Declared before p because p refers to the program inside it.
    test::TestProgram script;
    Program& p = script.program;
};

TEST_F(TxtImportTest, FileBecomesATextVariableNamedAfterIt) {
    File("README.TXT", "ab\r\ncd\r\n");
    EXPECT_TRUE(Import("README.TXT"));
    const VarEntry* readme = Find("main", "readme");
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(readme->type, var_type::kText);
    // The block has 11 bytes around its text, and "ab", "cd" and two pairs of 0Dh make 8 more. The
    // entry's size of 15 is four less than these 19 bytes.
    EXPECT_EQ(readme->dataSize(), 19);
    EXPECT_EQ(readme->size, 15);
    EXPECT_EQ(NameText(readme->folder), "main    ");
    EXPECT_EQ(p.archive.folder, 1) << "the archive shows main";
}

std::string Utf16(std::u16string_view text, bool big_endian) {
    std::string bytes;
    for (const char16_t unit : text) {
        // Splits each 16-bit unit into its two bytes, so U+FEFF at the start of the text comes out
        // as FF FE or FE FF and serves as the file's byte-order mark.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// UTF-8 (with or without its byte-order mark), UTF-16 after its mark either way round, and a
// DOS file in code page 437: each the same text in the calculator's codes, as libticonv writes
// them.
TEST_F(TxtImportTest, ReadsUtf8Utf16AndCodePage437) {
    const std::string text = "Grüße π\r\nθΣα → x≠y, café";
    const std::pair<const char*, std::string> files[] = {
        {"u8.txt", text},
        {"bom.txt", "\xEF\xBB\xBF" + text},
        {"le.txt", Utf16(u"\uFEFFGrüße π\r\nθΣα → x≠y, café", false)},
        {"be.txt", Utf16(u"\uFEFFGrüße π\r\nθΣα → x≠y, café", true)},
    };
    EnterMain();
    const std::string codes = test::JudgeCodesOf(text);
    // The expected block is built from libticonv's codes and then given its line ends by
    // TextFromTxt, so the character conversion is checked against an outside source.
    const Bytes block = text_block::MakeTextBlock(text_block::TextFromTxt(Of(codes)), 1);
    for (const auto& [file, bytes] : files) {
        File(file, bytes);
        ASSERT_TRUE(Import(file)) << file;
        EXPECT_EQ(Data(std::string(file).substr(0, std::string(file).find('.')).c_str()), block) << file;
    }
    // The literal is split because 'e' is a hex digit and would be drawn into the escape. The file
    // has no mark, and 81h cannot begin a UTF-8 character, which leaves code page 437.
    File("dos.txt", "Gr\x81\xE1" "e \xE3\r\n\xE4\xE0");  // Grüße π, Σα in code page 437
    ASSERT_TRUE(Import("dos.txt"));
    const Bytes dos = text_block::MakeTextBlock(
        text_block::TextFromTxt(Of(test::JudgeCodesOf("Grüße π\r\nΣα"))), 1);
    EXPECT_EQ(Data("dos"), dos);
}

TEST_F(TxtImportTest, ACharacterWithoutACodeNamesItsLineAndNothingIsImported) {
    EnterMain();
    File("euro.txt", "price\r\n12 €\r\n");
    // C9h would begin a two-byte UTF-8 character, but CDh cannot continue one, so the file is read
    // as code page 437. Of the three frame corners and bars, the message names the first.
    File("box.txt", "a\r\nb\r\n\xC9\xCD\xBB");  // code page 437 frame corners
    for (const auto& [file, message] :
         {std::pair{"euro.txt", "\"euro.txt\" line 2: the TI-92 has no character \"€\", nothing loaded"},
          std::pair{"box.txt", "\"box.txt\" line 3: the TI-92 has no character \"╔\", nothing loaded"}}) {
        bool waited = false;
        EXPECT_FALSE(Import(file, &waited));
        EXPECT_EQ(TrimRight(test::RowText(p.host.text, kStatusRow)), std::string(" ") + message);
        // A count of 1 is the empty folder, so the text before the bad character was not kept
        // either.
        EXPECT_EQ(SlotCount(p.archive, 1), 1) << file;
    }
}

TEST_F(TxtImportTest, TheVariablesNameIsTheFileNamesCharacters) {
    File("Überlange.txt", "x");
    EXPECT_TRUE(Import("Überlange.txt"));
    // "Ü" is two bytes in the file's name but one character, so the 8 are counted after
    // conversion: FCh and "berlang". The literal is split because 'b' and 'e' are hex digits.
    EXPECT_NE(Find("main", "\xFC" "berlang"), nullptr) << "lower case, 8 characters";
    EXPECT_NE(test::ScreenText(p.host.text).find("überlang"), std::string::npos);
}

TEST_F(TxtImportTest, AtTheFolderListWithoutMainTheFolderMainIsMade) {
    // Renaming the first folder leaves the archive without "main". EnterMain is not called, so the
    // import starts from the folder list.
    EntryAt(p.archive, 0, 1)->name = MakeVarName("work");
    File("LongerName.txt", "x");
    EXPECT_TRUE(Import("LongerName.txt"));
    ASSERT_NE(Find("main", "longerna"), nullptr) << "lower case, 8 characters";
    EXPECT_EQ(FolderCount(p.archive), 2);
}

TEST_F(TxtImportTest, ExistingNameAsksOverwriteRenameOrSkip) {
    struct Case {
        const char* keys;
        bool imported;
        const char* lands_in;
    };
    // The second case is refused twice, as "notes" and "memo" both exist, and lands in "new". In
    // the third, Enter on an empty name skips the variable like S does.
    for (const Case c : {Case{"O", true, "notes"}, Case{"Rnotes\rmemo\rnew\r", true, "new"},
                         Case{"R\r", false, ""}, Case{"S", false, ""}}) {
        // Prepares the lists anew for each case, so that a variable from the case before cannot
        // raise a question of its own. The end of the loop frees them again.
        SetUp();
        EnterMain();
        File("notes.txt", "old");
        ASSERT_TRUE(Import("notes.txt"));
        File("memo.txt", "memo");
        ASSERT_TRUE(Import("memo.txt"));
        // Rewrites the file after its first import, so "old" and "fresh" tell which text the
        // variable holds.
        File("notes.txt", "fresh");
        // The whole answer is laid down before Import runs, since the import reads it while it is
        // asking.
        for (char k : std::string(c.keys)) {
            script.Wait(20);
            if (k == '\r')
                script.Key(test::kEnter);
            else
                script.Keys(std::string(1, k));
        }
        EXPECT_EQ(Import("notes.txt"), c.imported) << c.keys;
        // Whatever the answer, "notes" changes just when it is overwritten; after a rename or a
        // skip it still holds "old".
        EXPECT_EQ(Data("notes"), Block({c.lands_in == std::string("notes") ? "fresh" : "old"}))
            << c.keys;
        if (*c.lands_in && std::string(c.lands_in) != "notes") {
            EXPECT_EQ(Data(c.lands_in), Block({"fresh"})) << c.keys;
        }
        EXPECT_EQ(Data("memo"), Block({"memo"})) << c.keys;
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
    }
}

TEST_F(TxtImportTest, ConflictQuestionNamesTheVariable) {
    EnterMain();
    File("a.txt", "1");
    ASSERT_TRUE(Import("a.txt"));
    bool waited = false;
    Import("a.txt", &waited);
    EXPECT_TRUE(waited);
    EXPECT_NE(Screen().find(" Loading TXT to TI var "), std::string::npos);
    EXPECT_NE(Screen().find("   Variable \"a\" already exists.  "), std::string::npos);
}

TEST_F(TxtImportTest, RenamePromptNamesTheNameLastTried) {
    EnterMain();
    File("a.txt", "1");
    File("b.txt", "2");
    ASSERT_TRUE(Import("a.txt"));
    ASSERT_TRUE(Import("b.txt"));
    // "B" is typed as a capital but the prompt shows "b", so the name is put in lower case before
    // it is looked up. It is taken, and the script ends at the second prompt.
    script.Wait(20).Keys("R").Wait(20).Keys("B").Key(test::kEnter);
    bool waited = false;
    Import("a.txt", &waited);
    EXPECT_TRUE(waited);
    EXPECT_NE(Screen().find(" Rename variable "), std::string::npos);
    EXPECT_NE(Screen().find("New name for \"b\" : "), std::string::npos);
    EXPECT_NE(Screen().find("ESC to skip variable"), std::string::npos);
}

TEST_F(TxtImportTest, WhatCannotBeImportedSaysWhyAndChangesNothing) {
    EnterMain();
    File("big.txt", std::string(text_block::kMaxText + 1, 'x'));
    // Each lone LF grows to two bytes, so this text would need kMaxText + 3.
    File("lf.txt", std::string(text_block::kMaxText - 1, 'x') + "\n\n");
    // UTF-16 with its byte-order mark is read as UTF-16 (its 00h bytes are its letters' own);
    // a 00h character in it is refused as in any other file.
    File("utf16.txt", std::string("\xFF\xFE" "a\0\0\0b\0", 8));
    File("nul.txt", std::string("ab\0", 3));
    std::filesystem::create_directory(script.own_dir->path() / "folder.txt");
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case c : {Case{"big.txt", "\"big.txt\" is too long for a TEXT variable"},
                         Case{"lf.txt", "\"lf.txt\" is too long for a TEXT variable"},
                         Case{"utf16.txt", "\"utf16.txt\" holds 00h bytes, which a TEXT variable cannot hold"},
                         Case{"nul.txt", "\"nul.txt\" holds 00h bytes, which a TEXT variable cannot hold"},
                         Case{"gone.txt", "Cannot read \"gone.txt\": not found"},
                         Case{"folder.txt", "Cannot read \"folder.txt\": not a regular file"}}) {
        bool waited = false;
        EXPECT_FALSE(Import(c.file, &waited));
        EXPECT_TRUE(waited);
        EXPECT_EQ(TrimRight(test::RowText(p.host.text, kStatusRow)), std::string(" ") + c.message);
        EXPECT_EQ(SlotCount(p.archive, 1), 1);
    }
    File("fits.txt", std::string(text_block::kMaxText, 'x'));
    EXPECT_TRUE(Import("fits.txt"));
    // kMaxText characters and the 11 bytes around them make exactly 65535, so the limit itself is
    // accepted and one character more is refused.
    EXPECT_EQ(Find("main", "fits")->dataSize(), 65535);
}

TEST_F(TxtImportTest, FolderOf95VariablesRefusesTheImport) {
    EnterMain();
    for (int i = 0; i < 95; ++i) {
        VarEntry e;
        e.name = MakeVarName("v" + std::to_string(i));
        e.type = var_type::kText;
        // The entries go straight into the list, without files or questions, and fill the folder
        // with v0 to v94.
        ASSERT_TRUE(InsertVariable(p.devices.heap, p.archive, std::move(e)));
    }
    File("extra.txt", "x");
    bool waited = false;
    EXPECT_FALSE(Import("extra.txt", &waited));
    EXPECT_NE(Screen().find("Archive folder \"main\" holds 95 variables: \"extra.txt\" not loaded"),
              std::string::npos);
    File("v7.txt", "x");
    // "v7" is among the 95, so the import asks the overwrite question rather than reporting a full
    // folder.
    script.Wait(20).Keys("O");
    EXPECT_TRUE(Import("v7.txt")) << "a variable replaced needs no place of its own";
}

// The export from an editor's grid holding "ab" and "cd".
class TxtExportTest : public TxtImportTest {
  protected:
    void SetUp() override {
        TxtImportTest::SetUp();
        LoadTextGrid(grid, Block({"ab", "cd"}));
    }
    void TearDown() override {
        // The grid is a member and outlives TearDown, but its cells count in the program's heap.
        // They must be released before the base compares the totals.
        grid.cells.Release();
        TxtImportTest::TearDown();
    }
    std::string Export(const std::string& keys) {
        for (char k : keys) {
            script.Wait(20);
            if (k == '\r')
                script.Key(test::kEnter);
            else
                script.Keys(std::string(1, k));
        }
        // The result is the error text, empty on success but also after a skip or an empty name,
        // so tests read the file to tell these apart. ScriptExhausted is not caught here.
        return SaveTextAsTxt(p, grid);
    }
    std::string Read(const std::string& name) {
        const auto bytes = p.host.disk.ReadFile(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
    }
    TextGrid grid{p.devices.heap};
};

TEST_F(TxtExportTest, WritesTheFileAndAsksBeforeReplacingOne) {
    // The exports build on one another: each leaves its files for the next. "OLD" stands for
    // OLD.TXT here, while "NEW.T" keeps its own ending.
    EXPECT_EQ(Export("NOTES\r"), "");
    EXPECT_EQ(Read("NOTES.TXT"), "ab\r\ncd");
    File("OLD.TXT", "old");
    EXPECT_EQ(Export("OLD\rS"), "");
    EXPECT_EQ(Read("OLD.TXT"), "old");
    EXPECT_EQ(Export("OLD\rRNEW.T\r"), "");
    EXPECT_EQ(Read("OLD.TXT"), "old");
    EXPECT_EQ(Read("NEW.T"), "ab\r\ncd");
    EXPECT_EQ(Export("OLD\rO"), "");
    EXPECT_EQ(Read("OLD.TXT"), "ab\r\ncd");
    EXPECT_EQ(Export("\r"), "") << "an empty name writes nothing";
}

// A file another program makes between the name and the write is asked about then.
TEST_F(TxtExportTest, AFileMadeDuringTheWriteIsAskedAbout) {
    p.host.disk.SetWriteProbe([this](size_t) {
        // A second Disk on the same directory plays the other program, since the probe is set on
        // the host's disk. The Exists check lets a later write pass without making the file again,
        // which Replace::Never would refuse.
        const Disk other(p.host.disk.CurrentDirectory());
        if (!other.Exists("LATE.TXT")) {
            EXPECT_TRUE(other.WriteFile("LATE.TXT", {'t'}, Replace::Never));
        }
        // Zero lets the write go on; an error code such as ENOSPC would make it fail.
        return 0;
    });
    EXPECT_EQ(Export("LATE\rS"), "");
    EXPECT_EQ(Read("LATE.TXT"), "t");
    // The file must be gone again, or the next export would find it before writing and ask at the
    // usual point.
    p.host.disk.DeleteFile("LATE.TXT");
    EXPECT_EQ(Export("LATE\rO"), "");
    EXPECT_EQ(Read("LATE.TXT"), "ab\r\ncd");
}

TEST_F(TxtExportTest, FailedWriteSaysWhyAndKeepsTheOldFile) {
    File("OLD.TXT", "old");
    // The probe fails every write, even after the user has agreed to overwrite. The old content
    // must survive until the new file is written in full.
    p.host.disk.SetWriteProbe([](size_t) { return ENOSPC; });
    EXPECT_EQ(Export("OLD\rO"), "Cannot write \"OLD.TXT\": No space left on device");
    EXPECT_EQ(Read("OLD.TXT"), "old");
}

TEST_F(TxtExportTest, ReplaceQuestionNamesTheFile) {
    File("OLD.TXT", "old");
    // The name is given but no answer to the question, so the exception leaves the question on the
    // screen for the checks below.
    EXPECT_THROW(Export("OLD\r"), ScriptExhausted) << "waits for the answer";
    EXPECT_NE(Screen().find(" Save TEXT var as TXT file "), std::string::npos);
    EXPECT_NE(Screen().find("   File \"OLD.TXT\" already exists.   "), std::string::npos);
}

}  // namespace
}  // namespace kelmo
