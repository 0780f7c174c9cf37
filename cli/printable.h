// Names as the shell commands print them: a byte that a terminal could take for a control (or
// that is not plain ASCII) as \xNN, and a backslash as \x5C so that every \x stands for a byte.
// Every name a message or a listing shows passes through here.
#pragma once

#include <string>
#include <string_view>

#include "formats/var_types.h"

namespace kelmo::cli {

// A calculator name without its padding blanks.
std::string PrintableName(const VarName& name);
// A file's name or path as it was given.
std::string PrintablePath(std::string_view path);
// A calculator name as it was typed, FOLDER\NAME, or a whole message: its backslashes kept.
std::string PrintableTyped(std::string_view text);

}  // namespace kelmo::cli
