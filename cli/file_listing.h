// The lines that `dir` and `ls` print: one per variable, folder, name, type and size separated
// by tabs, with bytes that a terminal would take for controls written as \xNN.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/var_types.h"

namespace kelmo::cli {

inline constexpr std::string_view kListingHeader = "folder\tname\ttype\tsize";

// The name without its padding blanks; a byte outside printable ASCII, a tab or a backslash
// as \xNN.
std::string PrintableName(const VarName& name);
std::string ListingLine(const VarName& folder, const VarName& name, uint8_t type, uint64_t size);

}  // namespace kelmo::cli
