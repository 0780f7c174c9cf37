// The calculator's directory: the listing exchange that builds the calculator list (folders,
// then each folder's variables with their names, types and sizes, in the calculator's order),
// and the TI92 dir command around it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "lists/var_list.h"

namespace kelmo {

struct LinkContext;

inline constexpr std::string_view kListingCut =
    "TI92 directory cut: a list holds 32 folders of 95 variables at most";

// One entry packet of the listing.
struct DirectoryEntry {
    VarName name{};  // 00h padding stored as blanks
    uint8_t type = 0;
    int32_t size = 0;  // a variable's bytes; nothing for a folder
};
// None when the packet is too short to hold an entry.
std::optional<DirectoryEntry> ParseDirectoryEntry(std::span<const uint8_t> data);

// Whether the listing fitted into the list: entries past 32 folders, or past 95 variables in a
// folder, are dropped (with the variables of a dropped folder).
enum class ListingFit : uint8_t { Whole, Cut };

// Reads the listing into `list`, freshly initialised; the outcome is in LinkError. Whatever
// happens, the folders and variables read so far form a consistent list shown at its folders.
ListingFit ReadCalcDirectory(LinkContext& link, VarList& list);

// The TI92 dir command: the search, the listing into the calculator panel, CalcDirValid, and
// the panels redrawn.
void DirectoryCommand(LinkContext& link);

}  // namespace kelmo
