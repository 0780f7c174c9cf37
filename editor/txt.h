// Plain text files and TEXT variables: the editor's text written to a TXT file (in UTF-8,
// paragraphs joined by CR LF), and a TXT file (UTF-8, UTF-16 with its byte-order mark, or code
// page 437) read into a new TEXT variable of the archive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lists/var_list.h"

namespace kelmo {

struct UiContext;
struct ListsContext;
struct TextGrid;

// The export's file name for the name typed: ".TXT" is added to its first 8 characters when no
// dot stands in positions 2 to 9.
std::string TxtFileName(std::string_view typed);
// The grid's text as a TXT file: each paragraph's characters in UTF-8, CR LF between
// paragraphs, nothing after the last.
std::vector<uint8_t> TxtFromGrid(const TextGrid& grid);
// The text of a TXT file in UTF-8: the file's own UTF-8 (a byte-order mark dropped), UTF-16
// after its byte-order mark, or, for a file that is not UTF-8, code page 437 as DOS wrote it.
std::string TxtAsUtf8(std::span<const uint8_t> file);
// F2 of the editor: asks for a file name, asks before replacing a file, writes the grid's text.
// What went wrong, for the status line; empty when the file was written or the user gave up.
std::string SaveTextAsTxt(UiContext& ui, const TextGrid& grid);

// A new TEXT variable (selected) holding the file's text, or why there is none: the file cannot
// be read (the reason said), holds 00h bytes (which would end the text early), its text does
// not fit in a variable, or a character of it has no code on the calculator (its line said).
struct TxtVariable {
    std::optional<VarEntry> entry;
    std::string failure;
};
TxtVariable MakeTextVariableFromFile(ListsContext& lists, std::string_view file_name,
                                     const VarName& name);
// Load Txt of the file browser: the file becomes a TEXT variable of the archive's current
// folder ("main" when the archive shows its folders), named after the file, asking before it
// replaces a variable of that name. True when the archive took it.
bool LoadTxtToVariable(ListsContext& lists, std::string_view file_name);

}  // namespace kelmo
