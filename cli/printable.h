// Names as the shell commands print them: a calculator name's characters in UTF-8, a file's
// name as its UTF-8; a code or byte that a terminal could take for a control, a bidirectional
// override, a byte that is not UTF-8, and in a calculator name a backslash or a slash, as \xNN,
// so that every name printed can be given back. Every name a message or a listing shows passes
// through here.
#pragma once

#include <string>
#include <string_view>

#include "formats/var_types.h"

namespace kelmo::cli {

// A calculator name without its padding blanks.
std::string PrintableName(const VarName& name);
// FOLDER\NAME, each part printable, as SplitCalcName takes it back.
std::string PrintableFullName(const VarName& folder, const VarName& name);
// A file's name or path as it was given.
std::string PrintablePath(std::string_view path);
// A calculator name as it was typed, FOLDER\NAME, or a whole message: its backslashes kept.
std::string PrintableTyped(std::string_view text);

}  // namespace kelmo::cli
