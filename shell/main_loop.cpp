/*
 * Drives the main screen by polling. Each pass reads the mouse and at most one key, and turns them
 * into a command code or a leftover key. The command runs to its end through a table indexed by
 * code; then the same input is offered to the panels, and the wheel and the idle mirror get their
 * turn. The later steps work from the values read at the start of the pass, not from the mouse as
 * it is after the command. Lists, focus and flags live in Program, which every step shares.
 */
#include "shell/main_loop.h"

#include "archive/calc_directory.h"
#include "archive/edit.h"
#include "archive/load.h"
#include "archive/save.h"
#include "archive/transfer.h"
#include "capture/screen_capture.h"
#include "machine/keyboard.h"
#include "machine/mirror.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "editor/text_editor.h"
#include "lists/panel.h"
#include "lists/var_list.h"
#include "shell/key_help.h"
#include "shell/main_screen.h"
#include "shell/port_dialog.h"
#include "shell/program.h"

namespace kelmo {

namespace {

// Gives EditTextVariable the signature of a TextEditor by supplying the editor state kept in the
// program.
bool EditText(Program& p, VarEntry& entry) {
    return EditTextVariable(p, p.text_editor, entry);
}

}  // namespace

// A code without an entry, kExit among them, keeps a null handler and is passed over by
// RunCommand. The table stands outside the unnamed namespaces because the header declares it
// extern.
constexpr CommandTable kMainCommands = CommandsOf({
    {main_command::kToArchive, {.run = [](Program& p) { TransferToArchive(p); }}},
    {main_command::kToCalc, {.run = [](Program& p) { TransferToCalc(p); }, .needs_calc_dir = true}},
    {main_command::kDelete, {.run = [](Program& p) { DeleteSelected(p); }}},
    {main_command::kRename, {.run = [](Program& p) { RenameSelected(p); }}},
    {main_command::kEditText, {.run = [](Program& p) { EditSelectedText(p, EditText); }}},
    {main_command::kDirectory, {.run = [](Program& p) { DirectoryCommand(p); }}},
    {main_command::kScreenDump,
     {.run = [](Program& p) { CaptureScreen(p, [&p] { DrawMainScreen(p); }); }}},
    {main_command::kPort, {.run = ChoosePort}},
    {main_command::kLoad, {.run = [](Program& p) { LoadCommand(p); }}},
    {main_command::kSave, {.run = [](Program& p) { SaveSelected(p); }}},
});

namespace {

constexpr int kHalfScreenColumn = 40;

// What one pass of the loop read: the cell and buttons before the command, the command, and a
// key that chose no command.
struct Pass {
    MouseCell cell;
    uint8_t buttons = 0;
    uint8_t command = 0;
    uint8_t key = 0;
};

// F10 brings back a mouse driver that has lost its way.
void ResetMouseOnRequest(Program& p) {
    HideMouse(p);
    ResetMouse(p);
    ShowMouse(p);
}

bool ArchiveFocused(const Program& p) {
    return p.focus == ListsContext::Focus::Archive;
}

// The keys that reach a command of the button column, beside its hot keys.
uint8_t CommandOfKey(const Program& p, uint8_t key) {
    using namespace main_command;
    // A name before "::" is looked up only among namespaces, types and templates, so key::kF4 is
    // the constant although the parameter is also called key.
    switch (key) {
        case '<': return kToArchive;
        case '>': return kToCalc;
        case key::kF4: return kEditText;
        case key::kF5: return ArchiveFocused(p) ? kToCalc : kToArchive;
        case key::kDel: return ArchiveFocused(p) ? kDelete : 0;
        case key::kF6: return ArchiveFocused(p) ? kRename : 0;
        default: return 0;
    }
}

using KeyHandler = void (*)(Program&, VarList& focused);
// The handlers are lambdas without captures, which convert to plain function pointers; that lets
// the table be constexpr.
struct KeyAction {
    uint8_t key = 0;
    KeyHandler run = nullptr;
};

// The keys of the panels (they act on the focused one and show its cursor line) and of the
// main screen.
constexpr KeyAction kScreenKeys[] = {
    {key::kTab,
     [](Program& p, VarList&) {
         FocusPanel(p, ArchiveFocused(p) ? ListsContext::Focus::Calc
                                         : ListsContext::Focus::Archive);
     }},
    {key::kLeft, [](Program& p, VarList&) { FocusPanel(p, ListsContext::Focus::Archive); }},
    {key::kRight, [](Program& p, VarList&) { FocusPanel(p, ListsContext::Focus::Calc); }},
    {' ',
     [](Program& p, VarList& l) {
         ShowCursorLine(p, l);
         FlipCursorLine(p, l);
     }},
    {key::kIns,
     [](Program& p, VarList& l) {
         ShowCursorLine(p, l);
         // The flip has to come before the move, or the mark would land on the following line.
         FlipCursorLine(p, l);
         MoveCursor(p, l, ListMove::Down);
     }},
    {'+', [](Program& p, VarList& l) { SelectAll(p, l, Mark::On); }},
    {'-', [](Program& p, VarList& l) { SelectAll(p, l, Mark::Off); }},
    {key::kEnter,
     [](Program& p, VarList& l) {
         ShowCursorLine(p, l);
         OpenSlot(p, l, l.cursor);
     }},
    {key::kBackspace,
     [](Program& p, VarList& l) {
         ShowCursorLine(p, l);
         // The root table has no parent to open, so Backspace does nothing there.
         if (l.folder != kRootTable) OpenSlot(p, l, kParentSlot);
     }},
    {key::kF1, [](Program& p, VarList&) { ShowKeyHelp(p); }},
    {key::kF10, [](Program& p, VarList&) { ResetMouseOnRequest(p); }},
};

// The moves and the table are tried one after the other, and the loop does not stop at a match: a
// key listed twice, or listed and also a move, would act twice.
void OfferKey(Program& p, uint8_t key) {
    if (const std::optional<ListMove> move = ListMoveOfKey(key)) {
        ShowCursorLine(p, FocusedList(p));
        MoveCursor(p, FocusedList(p), *move);
    }
    for (const KeyAction& action : kScreenKeys) {
        if (action.key == key) action.run(p, FocusedList(p));
    }
}

// The wheel scrolls the panel under the pointer; over the command column it does nothing.
void ScrollWithWheel(Program& p) {
    // Takes all waiting wheel events in one pass. Each carries its own cell, so the panel is the
    // one that was under the pointer when the wheel turned, and an event over no panel is still
    // used up.
    while (const std::optional<MouseWheel> wheel = TakeMouseWheel(p)) {
        VarList* list = PanelUnder(p, wheel->cell.column, wheel->cell.row);
        if (list != nullptr) ScrollPanelBy(p, *list, wheel->notches * kWheelLinesPerNotch);
    }
}

Pass ReadPass(Program& p) {
    Pass pass;
    pass.cell = GetMouseCell(p);
    pass.buttons = GetMouseButtons(p);
    // Armed again only once all buttons are up, so a button held over several passes does not do
    // it.
    if (pass.buttons == mouse_button::kNone) p.panel_scroll_armed = true;
    if (pass.buttons == mouse_button::kLeft) {
        pass.command = HitMainButtonBar(p, pass.cell.column, pass.cell.row, 0);
        // A left press ends the pass before the keyboard is polled, so a waiting key is left for a
        // later pass.
        return pass;
    }
    uint8_t key = 0;
    if (!PollKey(p, key)) return pass;
    pass.command = HitMainButtonBar(p, pass.cell.column, pass.cell.row, key);
    // Hot keys go first, then the extra keys. Only a key that chose no command is passed on: Del
    // with the calculator panel focused gives 0 both times and stays in pass.key, while '<' that
    // pressed its button does not reach the panels as well.
    if (pass.command == 0) pass.command = PressMainButton(p, CommandOfKey(p, key));
    if (pass.command == 0) pass.key = key;
    return pass;
}

void RunCommand(Program& p, const CommandTable& commands, uint8_t code) {
    // The code indexes the table unchecked and must be 0 to 16. Code 0, a pass without a command,
    // finds the empty slot and returns below.
    const MainCommand& command = commands[code];
    if (command.run == nullptr) return;
    if (command.needs_calc_dir && !p.calc_dir_valid) return;
    command.run(p);
}

// A double click on the title row selects (left) or clears (right) the panel under it.
void SelectAllFromTitle(Program& p, const Pass& pass, Mark mark) {
    if (pass.cell.row != 0) return;
    // Column 39 still belongs to the archive, column 40 to the calculator.
    SelectAll(p, pass.cell.column < kHalfScreenColumn ? p.archive : p.calc, mark);
}

// The press that chose a button reaches the panels too; they ignore the button column.
void OfferToPanels(Program& p, const Pass& pass) {
    const int x = pass.cell.column, y = pass.cell.row;
    if (pass.buttons == mouse_button::kLeft) {
        // Focus moves before the click is handled. Both panels get the same position and each
        // decides whether it is its own.
        FocusPanelAt(p, x, y);
        PanelClick(p, p.archive, x, y);
        PanelClick(p, p.calc, x, y);
    }
    if (pass.buttons == mouse_button::kLeftDouble) {
        PanelOpen(p, p.archive, x, y);
        PanelOpen(p, p.calc, x, y);
        SelectAllFromTitle(p, pass, Mark::On);
    }
    if (pass.buttons == mouse_button::kRightDouble) SelectAllFromTitle(p, pass, Mark::Off);
}

void MirrorWhenIdle(Program& p) {
    // A joke_range of 0 turns the mirror off, whatever the countdown says.
    if (p.config.joke_range == 0 || ReadCountdown(p, Countdown::Idle) != 0) return;
    HideMouse(p);
    MirrorScreen(p);
    ShowMouse(p);
    // Repaints the page and also arms the idle countdown again; without that the next pass would
    // find it still at 0 and start the mirror once more.
    DrawMainScreen(p);
}

bool ExitConfirmed(Program& p) {
    // With a saved archive the question is never shown; otherwise only the answer 1 leaves the
    // program.
    return p.flags.archive_saved ||
           MessageBox(p, "Quit Kelmo!", "Archive not saved. Quit now ?", YesNoBar) == 1;
}

}  // namespace

void MainLoop(Program& p, const CommandTable& commands) {
    for (;;) {
        const Pass pass = ReadPass(p);
        RunCommand(p, commands, pass.command);
        OfferToPanels(p, pass);
        OfferKey(p, pass.key);
        ScrollWithWheel(p);
        MirrorWhenIdle(p);
        // Exit has no handler in the table and is settled here, after the rest of the pass. A
        // refusal simply starts the next pass.
        if (pass.command == main_command::kExit && ExitConfirmed(p)) return;
    }
}

VarEntry* TextToEdit(const VarList& archive) {
    if (archive.selectedCount != 1) return nullptr;
    VarEntry* text = nullptr;
    // Slots count from 1 up to and including SlotCount. The result stays null when the one
    // selected entry is of another type or is not in the table shown.
    for (int slot = 1; slot <= SlotCount(archive, archive.folder); ++slot) {
        VarEntry* entry = EntryAt(archive, archive.folder, slot);
        if (entry->selected && entry->type == var_type::kText) text = entry;
    }
    return text;
}

void EditSelectedText(Program& p, TextEditor edit) {
    VarEntry* entry = TextToEdit(p.archive);
    if (entry == nullptr) return;
    HideMouse(p);
    // An edit that changed something clears the flag, so that Exit asks before the change is lost.
    // An unchanged text leaves the flag as it was.
    if (edit(p, *entry)) p.flags.archive_saved = false;
    ShowMouse(p);
    DrawPanel(p, p.archive, PanelPart::WithStatus);
}

}  // namespace kelmo
