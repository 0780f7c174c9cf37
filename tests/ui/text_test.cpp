#include "ui/text.h"

#include <gtest/gtest.h>

#include <array>

namespace kelmo {
namespace {

TEST(Text, NumStr) {
    struct Case {
        int width;
        int64_t value;
        const char* want;
    };
    for (const Case c : {Case{6, 12, "    12"}, Case{3, 11931, "931"}, Case{1, 10, "0"},
                         Case{6, 0, "     0"}, Case{6, -12, "   -12"}, Case{2, -12, "12"},
                         Case{8, 4'294'967'297, "94967297"}}) {
        EXPECT_EQ(NumStr(c.width, c.value), c.want)
            << "NumStr(" << c.width << ", " << c.value << ")";
    }
}

TEST(Text, NumStrSep) {
    struct Case {
        int max_digits;
        int64_t value;
        const char* want;
    };
    for (const Case c : {Case{10, 11931, "11,931"}, Case{3, 11931, "931"}, Case{6, 30000, "30,000"},
                         Case{6, 999, "999"}, Case{6, 0, "0"},
                         Case{10, 1234567890, "1,234,567,890"}, Case{6, -1000, "-1,000"},
                         Case{10, 9'999'999'999, "9,999,999,999"},
                         Case{10, 12'345'678'901, "2,345,678,901"}}) {
        EXPECT_EQ(NumStrSep(c.max_digits, c.value), c.want)
            << "NumStrSep(" << c.max_digits << ", " << c.value << ")";
    }
}

TEST(Text, CaseChangesTouchAsciiLettersOnly) {
    EXPECT_EQ(UpperCase("main\x84z@[`{"), "MAIN\x84Z@[`{");
    EXPECT_EQ(LowerCase("MAIN\x8E"
                        "Z@[`{"),
              "main\x8Ez@[`{");
}

TEST(Text, TrimRightAndFileNames) {
    struct Case {
        std::string (*f)(std::string_view);
        const char* name;
        const char* in;
        const char* want;
    };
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
    const std::array<uint8_t, 8> full_name{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(CharsToString(short_name, 8), "abc");
    EXPECT_EQ(CharsToString(full_name, 8), "abcdefgh");
    EXPECT_EQ(CharsToString(full_name, 3), "abc");
    EXPECT_EQ(CharsToString(full_name, 20), "abcdefgh") << "never past the array";
}

}  // namespace
}  // namespace kelmo
