// Moving one variable's data over the link: the get of a variable that the calculator's
// directory lists, and the send of one. Each runs its whole conversation and leaves the outcome
// in LinkError.
#pragma once

#include <cstdint>
#include <span>

#include "machine/heap.h"
#include "formats/packet_format.h"
#include "link/link.h"

namespace kelmo {

// Asks for the variable that `request` names (its size 0) and receives its data: the 4 leading
// bytes, then the variable's own. Only on success is `data` set.
bool GetVariableData(Link link, const VarHeader& request, CountedBlock& data);
// Announces the variable with `header` and sends `data`, which must be 1 to 65535 bytes (one
// data packet); other data are refused with LinkError 5 before anything goes out. One of the
// family stores it in RAM, or in its archive memory with SEND_TO_ARCHIVE on.
bool SendVariableData(Link link, const VarHeader& header, std::span<const uint8_t> data);
// The same, the variable stored as `attribute` says (var_attribute: in RAM, locked or in the
// archive memory), whatever SEND_TO_ARCHIVE says: a restored variable goes back where it was.
bool SendVariableData(Link link, const VarHeader& header, std::span<const uint8_t> data,
                      uint8_t attribute);

}  // namespace kelmo
