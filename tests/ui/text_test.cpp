/*
 * Checks the text helpers, which turn names and numbers into the strings shown on screen. They are
 * called directly, without a rig or a screen, and most tests run a table of inputs and expected
 * results through one loop, naming the failing input in the message.
 */
#include "ui/text.h"

#include <gtest/gtest.h>

#include <array>

namespace kelmo {
namespace {

// A host's name (a file name) as the text page shows it: code page 437 where it has the glyph,
// any other character that terminals draw in one cell in a cell of its own, and "?" for a
// control, a bidirectional override, a wide character or a byte that is not UTF-8.
TEST(Text, HostNamesBecomeCellsWithoutControlCharacters) {
    // Two zero bytes announce a character that code page 437 lacks, and its UTF-8 bytes follow: β
    // becomes 00 00 CE B2. The string is built from a list because a literal would end at its
    // first zero.
    const std::string wide = std::string{'\0', '\0'};
    struct Case {
        const char* utf8;
        // A std::string and not a pointer, as the expected text can hold zero bytes.
        std::string shown;
    };
    // A wide character gives one question mark, but bad UTF-8 gives one for each byte: the three
    // bytes ED A0 80 give three. A combining mark joins the character before it, and at the start
    // of a name, with nothing to join, it becomes a question mark.
    const Case cases[] = {
        {"plain.92p", "plain.92p"},   {"\u00e9t\u00e9", "\x82t\x82"}, {"\u263a", "\x01"},
        {"\u65e5\u672c", "??"},      {"a\x01" "b\x1b[31m", "a?b?[31m"},  {"\x7f", "?"},
        {"bad\xff\xfe", "bad??"},    {"\xc3", "?"},                  {"\xc0\xaf", "??"},
        {"\xed\xa0\x80", "???"},    {"\U0001F600", "?"},            {"", ""},
        {"\u202ex", "?x"},           {"\u03b2\u00c0", wide + "\u03b2" + wide + "\u00c0"},
        {"x\u0305", "x" + wide + "\u0305"}, {"\u0305x", "?x"},      {"\u00a0", "\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostText(c.utf8), c.shown) << c.utf8;
    // Three cells from four characters, as the overline shares the cell of the x.
    EXPECT_EQ(HostTextCells("a\u03b2x\u0305").size(), 3u);
}

// A number never loses a digit: a field too narrow for it widens.
TEST(Text, NumStr) {
    struct Case {
        int width;
        int64_t value;
        const char* want;
    };
    // The minus sign counts towards the width, so -12 in six columns gets three blanks. The last
    // value is 2 to the power of 32 plus 1, which would come out as 1 if it were cut to 32 bits.
    for (const Case c :
         {Case{6, 12, "    12"}, Case{3, 11931, "11931"}, Case{1, 10, "10"}, Case{6, 0, "     0"},
          Case{6, -12, "   -12"}, Case{2, -12, "-12"}, Case{6, 15'360'240, "15360240"},
          Case{0, 7, "7"}, Case{8, 4'294'967'297, "4294967297"}}) {
        EXPECT_EQ(NumStr(c.width, c.value), c.want)
            << "NumStr(" << c.width << ", " << c.value << ")";
    }
}

TEST(Text, NumStrSep) {
    struct Case {
        int64_t value;
        const char* want;
    };
    // The sign is not counted as a digit: -1000 is grouped as -1,000, and 999 needs no comma.
    for (const Case c : {Case{11931, "11,931"}, Case{30000, "30,000"}, Case{999, "999"},
                         Case{0, "0"}, Case{1234567890, "1,234,567,890"}, Case{-1000, "-1,000"},
                         Case{15'365'634, "15,365,634"}, Case{12'345'678'901, "12,345,678,901"}}) {
        EXPECT_EQ(NumStrSep(c.value), c.want) << "NumStrSep(" << c.value << ")";
    }
}

// A field that cannot widen takes a larger unit instead of losing digits.
TEST(Text, ByteCountIn) {
    struct Case {
        int width;
        int64_t bytes;
        const char* want;
    };
    // The plain number stays while it fits: 99,999,999 fills eight columns, and one more byte
    // turns it into 100.0 MB. Units go by thousands, and 999,960,000 becomes 1.0 GB because in
    // megabytes it would round to 1000.0. The text can still be wider than the field, as 1500 in
    // three columns gives 1.5 KB.
    for (const Case c : {Case{8, 12, "      12"}, Case{8, 99'999'999, "99999999"},
                         Case{8, 100'000'000, "100.0 MB"}, Case{7, 15'360'240, "15.4 MB"},
                         Case{6, 15'360'240, "15.4 MB"}, Case{8, 123'456'789, "123.5 MB"},
                         Case{8, 999'960'000, "  1.0 GB"}, Case{8, 1'234'567'890, "  1.2 GB"},
                         Case{5, 123'456, "123.5 KB"}, Case{3, 1500, "1.5 KB"},
                         Case{8, 9'223'372'036'854'775'807, "9223.4 PB"}}) {
        EXPECT_EQ(ByteCountIn(c.width, c.bytes), c.want)
            << "ByteCountIn(" << c.width << ", " << c.bytes << ")";
    }
}

TEST(Text, CaseChangesTouchAsciiLettersOnly) {
    // The four signs stand right beside the letter ranges in ASCII, so a range one too long at
    // either end would change one of them.
    EXPECT_EQ(UpperCase("main\x84z@[`{"), "MAIN\x84Z@[`{");
    EXPECT_EQ(LowerCase("MAIN\x8E"
                        "Z@[`{"),
              "main\x8Ez@[`{");
}

TEST(Text, TrimRightAndFileNames) {
    struct Case {
        std::string (*f)(std::string_view);
        // The name is kept beside the pointer so that a failure can say which function it was.
        const char* name;
        const char* in;
        const char* want;
    };
    // TrimRight takes blanks but leaves a tab. The extension starts after the last dot and the
    // base name ends at the first, so A.B.C gives C and A, and the B is in neither.
    for (const Case c :
         {Case{TrimRight, "TrimRight", "main    ", "main"},
          Case{TrimRight, "TrimRight", "        ", ""}, Case{TrimRight, "TrimRight", "a\t", "a\t"},
          Case{FileExtension, "FileExtension", "BACKUP.92B", "92B"},
          Case{FileExtension, "FileExtension", "A.B.C", "C"},
          Case{FileExtension, "FileExtension", "NAME.", ""},
          Case{FileExtension, "FileExtension", "NAME", ""},
          Case{FileBaseName, "FileBaseName", "A.B.C", "A"},
          Case{FileBaseName, "FileBaseName", ".92G", ""},
          Case{FileBaseName, "FileBaseName", "NAME", "NAME"}}) {
        EXPECT_EQ(c.f(c.in), c.want) << c.name << "(\"" << c.in << "\")";
    }
}

TEST(Text, CharsToString) {
    const std::array<uint8_t, 8> short_name{'a', 'b', 'c', 0, 0, 0, 0, 0};
    // Fills the array with no zero at the end, so here the count or the array's size has to end
    // the string.
    const std::array<uint8_t, 8> full_name{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(CharsToString(short_name, 8), "abc");
    EXPECT_EQ(CharsToString(full_name, 8), "abcdefgh");
    EXPECT_EQ(CharsToString(full_name, 3), "abc");
    EXPECT_EQ(CharsToString(full_name, 20), "abcdefgh") << "never past the array";
}

}  // namespace
}  // namespace kelmo
