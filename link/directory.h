// The calculator's directory: the listing exchange that reads every entry (folders, then each
// folder's variables with their names, types and sizes, in the calculator's order). A TI-92
// sends one entry a packet; the rest of the family is asked for its folders, then for each
// folder's variables (with their attributes), several entries a packet, and lists its Flash
// applications with main's variables.
#pragma once

#include <vector>

#include "formats/packet_format.h"
#include "link/link.h"

namespace kelmo {

// Runs the listing exchange; the outcome is in LinkError. The entries read before an error
// are handed back too.
std::vector<DirectoryEntry> ReadCalcDirectory(Link link);

}  // namespace kelmo
