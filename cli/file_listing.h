// The calculator's files as the shell commands see them: the variables a file holds, each with
// its folder, and the lines that `dir` and `ls` print for them: one per variable, folder, name,
// type and size separated by tabs (and "archived" or "locked" where the calculator or the file
// says so), with bytes a terminal would take for controls as \xNN and a type without a name as
// its code (0x1A); `dir` gives an empty folder a line with no name and the type DIR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/printable.h"
#include "formats/ti_file.h"

namespace kelmo::cli {

struct CommandRun;

inline constexpr std::string_view kListingHeader = "folder\tname\ttype\tsize";

// A variable the family's calculators keep archived or locked says so in a fifth field.
std::string ListingLine(const VarName& folder, const VarName& name, uint8_t type, uint64_t size,
                        uint8_t attribute = 0);

// A calculator file read whole; none, with the reason given, when it cannot be read or is not
// one.
struct CalculatorFile {
    std::vector<uint8_t> bytes;
    TiFileContents contents;
    bool IsBackup() const noexcept;
};
std::optional<CalculatorFile> ReadCalculatorFile(const CommandRun& run, const std::string& path);

}  // namespace kelmo::cli
