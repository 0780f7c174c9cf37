// Moving one variable over the link: the fetch of a variable that the calculator's directory
// lists, and the send of an archive variable. Each runs its whole conversation and leaves the
// outcome in LinkError; searching, error display and panels are the transfer commands' part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo {

struct LinkContext;
struct VarEntry;

// The folder and the name without their padding, joined by a backslash: "main\x1".
std::string FullName(const VarEntry& entry);

// Fetches the variable's data into the entry's block; the entry's size stays as the directory
// said. Only on success is the block set. True when LinkError is 0.
bool GetVariable(LinkContext& link, VarEntry& entry);
// Whether the entry's data fits the one data packet a send has: 1 to 65535 bytes.
bool Sendable(const VarEntry& entry) noexcept;
// Sends the entry under its folder and name fields; an entry that is not Sendable is refused
// with LinkError 5 before anything goes out. The "Send" status text is cleared only on
// success. True when LinkError is 0.
bool SendVariable(LinkContext& link, const VarEntry& entry);

}  // namespace kelmo
