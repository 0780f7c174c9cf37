// The calculator's directory: the listing exchange that reads every entry (folders, then each
// folder's variables with their names, types and sizes, in the calculator's order).
#pragma once

#include <vector>

#include "formats/packet_format.h"
#include "link/link.h"

namespace kelmo {

// Runs the listing exchange; the outcome is in LinkError. The entries read before an error
// are handed back too.
std::vector<DirectoryEntry> ReadCalcDirectory(Link link);

}  // namespace kelmo
