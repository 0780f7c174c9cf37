// One running program: every piece of state the system keeps, owned by one value, so that each
// test builds a fresh program of its own.
#pragma once

#include <string>

#include "lists/lists_context.h"
#include "ui/colour_text.h"

namespace kelmo {

inline constexpr const char* kTitleLine = "Kelmo! v1.1   01/31/98";
inline constexpr const char* kCreditLine =
    "Linux edition: a link program for the TI-92, free software from its own authors.";

struct Flags {
    bool archive_saved = true;    // ArchiveSaved: nothing in the archive would be lost on exit
    bool calc_dir_valid = false;  // CalcDirValid: the calculator panel holds a whole directory
};

struct Program : ListsContext {
    using ListsContext::ListsContext;
    Flags flags;
    // The main screen's Port button names the current port; the cable layer sets it.
    std::string port_caption{"  {74}P{70}ort LPT1  "_ct};
};

}  // namespace kelmo
