/*
 * Edits a text variable in a window, on a working copy. EditTextVariable loads the entry's bytes
 * into a TextGrid and RunEditor then reads keys, each of which changes the grid, a mode or the
 * status line, until Esc or F9 ends the loop. Only F9 puts the grid's text back into the entry.
 * The drawing functions read the grid afresh after each key, so the editing functions need not
 * redraw the text themselves.
 */
#include "editor/text_editor.h"

#include <optional>
#include <string>

#include "formats/ti_chars.h"

#include "machine/keyboard.h"
#include "editor/text_grid.h"
#include "editor/txt.h"
#include "lists/lists_context.h"
#include "lists/status_message.h"
#include "lists/var_list.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

// The corners of the text area, 38 columns by 12 rows, both ends counted. The frame lies outside
// them, which is why the position field at kBottom + 1 stands in its lower line.
constexpr int kLeft = 21, kTop = 6, kRight = 58, kBottom = 17;
constexpr int kPositionColumn = 22, kPositionRow = kBottom + 1, kModeColumn = 70;
constexpr size_t kWidestPosition = 8;  // column, ":" and a line of five digits
constexpr char kFrameLine = '\xC4';    // ─ in code page 437
constexpr int kPageLines = 37;
constexpr uint8_t kMarkAttr = 0x1B;
constexpr ColourText kKeyHelp =
    "{74}ESC{70}-Forget edit   {74}F2{70}-save as TXT   {74}F9{70}-Update variable   "
    "{74}F10{70}-Symbols"_ct;
constexpr const char* kCutNote = "The text goes on past line 1,600: it is cut there";
constexpr const char* kFullNote = "The text fills 1,600 lines: no room for another line";
constexpr const char* kMarkBytesNote =
    "This text holds the bytes 04h or 14h, which the editor cannot show: not opened";
constexpr const char* kNulByteNote =
    "This text holds 00h before its end, which the editor cannot show: not opened";

// The grid belongs to the editor, so forgetting an edit needs no undoing. The modes belong to the
// caller, so a change of mode outlasts the edit.
struct Editor {
    UiContext& ui;
    TextEditorModes& modes;
    TextGrid grid;
    bool note_shown = false;  // a note stands on the status line in place of the key help
};

// Editing keeps RunEditor's loop going; either of the others ends it.
enum class Outcome : uint8_t { Editing, Forget, Store };

// A line outside the window is skipped. A line past the end of the text is drawn as blanks, which
// wipes what stood in that row before lines were deleted.
void DrawGridLine(Editor& e, int line) {
    const TextGrid& g = e.grid;
    if (line < g.firstLine || line > g.firstLine + kWindowRows - 1) return;
    const int row = line - g.firstLine + kTop;
    // Set once for the line and not for each cell: from the first mark shown, the rest of the line
    // keeps kMarkAttr.
    uint8_t attribute = attr::kWindow;
    for (int column = 1; column <= kGridColumns; ++column) {
        // The line count is tested first, so the grid is never read past its last line.
        const uint8_t ch = line <= g.lineCount ? g.At({column, line}) : ' ';
        std::string cell = CalcText(std::string(1, static_cast<char>(ch)));
        if (line <= g.lineCount && IsMark(ch)) {
            // The marks are the editor's own, drawn in the PC's glyphs (the pilcrow, the diamond).
            if (e.modes.show_marks) attribute = kMarkAttr;
            cell = e.modes.show_marks ? std::string(1, static_cast<char>(ch)) : " ";
        }
        WriteColourText(e.ui, column + kLeft - 1, row, ColourCode(attribute) + cell);
    }
}

void DrawWindowRows(Editor& e) {
    for (int row = 0; row < kWindowRows; ++row) DrawGridLine(e, e.grid.firstLine + row);
}

void ShowCursorPosition(Editor& e) {
    const TextGrid& g = e.grid;
    SetCursorPos(e.ui, g.cursorColumn + kLeft - 1, g.cursorRow + kTop);
    // A line of more than three digits takes frame cells after the field, which the frame's
    // line fills again once the number is short.
    std::string position = NumStr(2, g.cursorColumn) + ":" + NumStr(3, g.Cursor().line);
    // With two digits for the column and three for the line the text is 6 characters long, so two
    // frame glyphs follow it.
    if (position.size() < kWidestPosition)
        position.append(kWidestPosition - position.size(), kFrameLine);
    WriteColourText(e.ui, kPositionColumn, kPositionRow, position);
}

void WriteModeIndicator(Editor& e) {
    WriteColourText(e.ui, kModeColumn, kStatusRow,
                    e.modes.overwrite_mode ? "{7E}Overwrite"_ct : "{7E}   Insert"_ct);
}

// The mode indicator shares the status row with the key help, so it is written after it.
void WriteKeyHelp(Editor& e) {
    WriteStatusLine(e.ui, kStatusRow, kKeyHelp);
    WriteModeIndicator(e);
    e.note_shown = false;
}

// Stands until the next key.
void ShowNote(Editor& e, const std::string& text) {
    WriteStatusLine(e.ui, kStatusRow, text);
    e.note_shown = true;
}

void Type(Editor& e, uint8_t key) {
    if (TypeKey(e.grid, key, e.modes.overwrite_mode) == Typed::Full) ShowNote(e, kFullNote);
}

// A character beyond ASCII goes into the text as the calculator's code; one the calculator has
// not, or whose code is a mark's, is refused with a note.
void TypeCharacter(Editor& e, char32_t typed) {
    const std::optional<uint8_t> code = TiCodeOf(typed);
    const std::string shown = Quoted(ScreenChar(typed));
    if (!code) {
        ShowNote(e, "The TI-92 has no character " + shown + ": not typed");
    } else if (IsMark(*code)) {
        ShowNote(e, shown + " is a code the editor keeps for its marks: not typed");
    } else {
        Type(e, *code);
    }
}

// Wraps a function on the grid as a key's action. The function is a template argument, so each use
// is an ordinary function whose address fits the key table.
template <void (*Edit)(TextGrid&)>
Outcome OnGrid(Editor& e) {
    Edit(e.grid);
    return Outcome::Editing;
}

// PgUp and PgDn: 37 single-line steps.
template <void (*Move)(TextGrid&)>
Outcome Paging(Editor& e) {
    for (int i = 0; i < kPageLines; ++i) Move(e.grid);
    return Outcome::Editing;
}

// The indicator is rewritten here because the loop redraws only the text and the position after a
// key.
Outcome ToggleOverwrite(Editor& e) {
    e.modes.overwrite_mode = !e.modes.overwrite_mode;
    WriteModeIndicator(e);
    return Outcome::Editing;
}

// Changes only how marks are drawn, not the text; the redraw after the key shows it.
Outcome ToggleMarks(Editor& e) {
    e.modes.show_marks = !e.modes.show_marks;
    return Outcome::Editing;
}

Outcome DeleteAtCursor(Editor& e) {
    DeleteAt(e.grid, e.grid.Cursor());
    return Outcome::Editing;
}

// F2: the grid goes to a file as it stands; the editing goes on.
Outcome Export(Editor& e) {
    const std::string failure = SaveTextAsTxt(e.ui, e.grid);
    // Done whether or not the file was written, since the editing goes on either way.
    ShowCursor(e.ui);
    if (!failure.empty()) ShowNote(e, failure);
    return Outcome::Editing;
}

struct KeyBinding {
    uint8_t key;
    Outcome (*act)(Editor&);
};

// Every other key is typed into the text.
constexpr KeyBinding kKeyTable[] = {
    {key::kIns, ToggleOverwrite},
    {key::kF10, ToggleMarks},
    {key::kUp, OnGrid<CursorUp>},
    {key::kDown, OnGrid<CursorDown>},
    {key::kLeft, OnGrid<CursorLeft>},
    {key::kRight, OnGrid<CursorRight>},
    {key::kPgUp, Paging<CursorUp>},
    {key::kPgDn, Paging<CursorDown>},
    {key::kHome, OnGrid<CursorHome>},
    {key::kEnd, OnGrid<CursorEnd>},
    {key::kDel, DeleteAtCursor},
    {key::kBackspace, OnGrid<Backspace>},
    {key::kEsc, [](Editor&) { return Outcome::Forget; }},
    {key::kF9, [](Editor&) { return Outcome::Store; }},
    {key::kF2, Export},
};

// The table is asked first, so a bound key never reaches the text.
Outcome ActOnKey(Editor& e, uint8_t key) {
    for (const KeyBinding& binding : kKeyTable) {
        if (binding.key == key) return binding.act(e);
    }
    Type(e, key);
    return Outcome::Editing;
}

// F9: the entry's data block is replaced by the grid's text.
void StoreInto(Editor& e, VarEntry& entry) {
    const std::vector<uint8_t> block = StoreTextGrid(e.grid);
    entry.data = CountedBlock(e.ui.devices.heap, block);
    entry.size = static_cast<int32_t>(block.size()) - 4;
}

Outcome RunEditor(Editor& e, LoadOutcome loaded) {
    WriteKeyHelp(e);
    DrawWindowRows(e);
    ShowCursorPosition(e);
    ShowCursor(e.ui);
    // Shown after the key help, which would otherwise overwrite it in the same row.
    if (loaded == LoadOutcome::Cut) ShowNote(e, kCutNote);
    for (;;) {
        const Keystroke key = ReadKeystroke(e.ui);
        // The old note goes before the key acts; done afterwards, this would wipe a note that the
        // key itself raises.
        if (e.note_shown) WriteKeyHelp(e);
        const char32_t typed = TypedBeyondAscii(key);
        if (typed != 0) TypeCharacter(e, typed);
        // A character beyond ASCII never reaches the key table, so it cannot set off a binding;
        // any other keystroke goes there by its key code.
        const Outcome outcome = typed != 0 ? Outcome::Editing : ActOnKey(e, KeyCodeOf(key));
        if (outcome != Outcome::Editing) return outcome;
        DrawWindowRows(e);
        ShowCursorPosition(e);
    }
}

}  // namespace

// Returns true only when F9 stored the text. On Esc, on a text that is refused and when the window
// does not open, it returns false and the entry keeps its data and size.
bool EditTextVariable(ListsContext& lists, TextEditorModes& modes, VarEntry& entry) {
    UiContext& ui = lists;
    Editor e{ui, modes, TextGrid(ui.devices.heap)};
    const LoadOutcome loaded = LoadTextGrid(e.grid, entry.data.bytes());
    // Refused before the window opens, so there is nothing to close. A text that was cut is still
    // edited, and F9 then stores only what the grid holds.
    if (loaded == LoadOutcome::HoldsMarks || loaded == LoadOutcome::HoldsNul) {
        ShowStatusMessage(lists, loaded == LoadOutcome::HoldsMarks ? kMarkBytesNote : kNulByteNote);
        return false;
    }
    const std::string title = " " + CalcText(TrimRight(NameText(entry.name))) + " ";
    if (!OpenWindow(ui, kLeft, kTop, kRight, kBottom, title)) return false;
    const Outcome outcome = RunEditor(e, loaded);
    if (outcome == Outcome::Store) StoreInto(e, entry);
    HideCursor(ui);
    CloseWindow(ui);
    WriteStatusLine(ui, kStatusRow, "");
    return outcome == Outcome::Store;
}

}  // namespace kelmo
