// The editor of a TEXT variable of the archive: its text in a window of 12 rows by 38 columns,
// the cursor at its cell, typing, insert and overwrite, splitting and joining paragraphs; F9
// puts the text back into the variable, Esc leaves it as it was, F2 writes it to a TXT file.
#pragma once

namespace kelmo {

struct ListsContext;
struct VarEntry;
// The user's last choices, kept from one opening of the editor to the next.
struct TextEditorModes {
    bool show_marks = true;       // ShowMarks: the paragraph and text ends are drawn
    bool overwrite_mode = false;  // OverwriteMode: typing replaces instead of inserting
};

// True when F9 replaced the entry's data with the edited text. Esc, or a text the editor cannot
// show without losing bytes (said on the status line), gives false and leaves the entry alone.
bool EditTextVariable(ListsContext& lists, TextEditorModes& modes, VarEntry& entry);

}  // namespace kelmo
