// TiLP's libticonv as the judge of the character table: what it makes of the calculator's
// codes, and of UTF-8 text, for the tests to compare with what kelmo does. Only the tests link
// it; the program never does.
#pragma once

#include <string>
#include <string_view>

namespace kelmo::test {

// The code points of the codes (no 00h among them), as libticonv reads them.
std::u32string JudgeUnicodeOf(std::string_view codes);
std::string JudgeUtf8Of(std::string_view codes);
// The codes of a UTF-8 text, as libticonv writes them ("?" for a character it has no code for).
std::string JudgeCodesOf(std::string_view utf8);

}  // namespace kelmo::test
