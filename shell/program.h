// One running program: every piece of state the system keeps, owned by one value, so that each
// test builds a fresh program of its own.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_context.h"
#include "editor/text_editor.h"

namespace kelmo {

inline constexpr const char* kTitleLine = "Kelmo! v1.1   01/31/98";
inline constexpr const char* kCreditLine =
    "Linux edition: a link program for the TI-92, free software from its own authors.";

struct Program : ArchiveContext {
    // The link reports on the status line: its messages, and the progress bar of a variable.
    explicit Program(Host& host_in);
    TextEditorModes text_editor;    // the editor's modes, kept from one opening to the next
    std::string startup_directory;  // StartupDirectory: where the program ends up again
    // What start-up has to tell the user once the main screen is drawn.
    std::vector<std::string> startup_notes;
};

}  // namespace kelmo
