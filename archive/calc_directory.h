// The TI92 dir command: the search, the calculator's listing into the calculator panel,
// CalcDirValid, and the panels redrawn.
#pragma once

#include <string_view>

namespace kelmo {

struct LinkContext;

inline constexpr std::string_view kListingCut =
    "TI92 directory cut: a list holds 32 folders of 95 variables at most";

void DirectoryCommand(LinkContext& link);

}  // namespace kelmo
