/*
 * Runs the modal file dialog for loading an archive, saving one, or saving a screen bitmap.
 * BrowseFiles scans the current directory, opens the window and calls PollOnce until a command
 * ends the Session. PollOnce turns mouse and keys into command codes, which RunCommand either
 * carries out on the disk or turns into the dialog's result through End. Operations that change
 * the folder, its contents or the mask finish with a rescan, so entries must not be held by
 * pointer across them. The caller's BrowserState carries the path, the mask and the scroll
 * position from one opening to the next.
 */
#include "browser/file_browser.h"

#include <algorithm>
#include <cstdint>

#include "browser/file_list.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/counted.h"
#include "platform/disk.h"
#include "ui/buttons.h"
#include "formats/ti_chars.h"
#include "ui/input_line.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

constexpr uint8_t kColumn = 49;
constexpr uint8_t kMaxNameLength = 12;
constexpr int kSeparatorRow = 19, kSeparatorColumn = 18, kSeparatorLength = 42;

namespace command {
constexpr uint8_t kFirst = 1, kMask = 2, kNewDir = 3, kRename = 4, kDelete = 5, kExit = 6,
                  kSecond = 7, kThird = 8;
}  // namespace command

// Buttons of different modes share rows, such as Merge, Group and Save on row 5, because no bar
// holds two of them. The last argument is the button's key; PollOnce relies on Exit's being 'X' to
// make Esc work.
constexpr Button kLoadButton = MakeButton(kColumn, 3, "   {74}L{70}oad   "_ct, 'L');
constexpr Button kMergeButton = MakeButton(kColumn, 5, "   {74}M{70}erge  "_ct, 'M');
constexpr Button kLoadTxtButton = MakeButton(kColumn, 7, " Load {74}T{70}xt "_ct, 'T');
constexpr Button kGroupButton = MakeButton(kColumn, 5, "  {74}G{70}roup   "_ct, 'G');
constexpr Button kSeparateButton = MakeButton(kColumn, 7, " {74}S{70}eparate "_ct, 'S');
constexpr Button kBackupButton = MakeButton(kColumn, 3, "  {74}B{70}ackup  "_ct, 'B');
constexpr Button kSaveButton = MakeButton(kColumn, 5, "   {74}S{70}ave   "_ct, 'S');
constexpr Button kMaskButton = MakeButton(kColumn, 9, "   Mas{74}k{70}   "_ct, 'K');
constexpr Button kNewDirButton = MakeButton(kColumn, 11, " {74}N{70}ew  dir "_ct, 'N');
constexpr Button kRenameButton = MakeButton(kColumn, 13, "  {74}R{70}ename  "_ct, 'R');
constexpr Button kDeleteButton = MakeButton(kColumn, 15, "  {74}D{70}elete  "_ct, 'D');
constexpr Button kExitButton = MakeButton(kColumn, 17, "   E{74}x{70}it   "_ct, 'X');

// The bar of one mode: codes 1, 7 and 8 are the mode's own, 2 to 6 are every mode's.
constexpr ButtonBar BrowserBar(const Button* first, const Button* second, const Button* third) {
    ButtonBar bar = BarOf({{command::kMask, &kMaskButton},
                           {command::kNewDir, &kNewDirButton},
                           {command::kRename, &kRenameButton},
                           {command::kDelete, &kDeleteButton},
                           {command::kExit, &kExitButton}});
    // Codes start at 1 and slots at 0. A mode without a second or third button passes null and
    // leaves that slot empty, as the bitmap bar does.
    bar.slots[command::kFirst - 1] = first;
    bar.slots[command::kSecond - 1] = second;
    bar.slots[command::kThird - 1] = third;
    return bar;
}

constexpr ButtonBar kLoadBar = BrowserBar(&kLoadButton, &kMergeButton, &kLoadTxtButton);
constexpr ButtonBar kSaveBar = BrowserBar(&kGroupButton, &kSeparateButton, &kBackupButton);
constexpr ButtonBar kBitmapBar = BrowserBar(&kSaveButton, nullptr, nullptr);

const ButtonBar& BarFor(BrowseMode mode) {
    switch (mode) {
        case BrowseMode::kLoadArchive: return kLoadBar;
        case BrowseMode::kSaveArchive: return kSaveBar;
        case BrowseMode::kSaveBitmap: break;
    }
    return kBitmapBar;
}

ColourText TitleFor(BrowseMode mode) {
    switch (mode) {
        case BrowseMode::kLoadArchive: return " Load a TI92 archive "_ct;
        case BrowseMode::kSaveArchive: return " Save a TI92 archive "_ct;
        case BrowseMode::kSaveBitmap: break;
    }
    return " Save screen bitmap as BMP "_ct;
}

// One opening's dialog with what its commands decide.
struct Session {
    BrowserDialog& d;
    BrowseMode mode;
    BrowseResult result;
    bool done = false;
};

const FileEntry* Selected(const BrowserDialog& d) { return EntryAt(d.list, d.list.selected); }

// A size of zero or more marks a file; folders and places carry negative marker values instead. An
// empty file therefore still counts as a file.
bool SelectedIsFile(const BrowserDialog& d) {
    const FileEntry* e = Selected(d);
    return e != nullptr && e->size >= 0;
}

// Rename and delete work on files and folders but not on places, which have kDriveSize.
bool SelectedIsManageable(const BrowserDialog& d) {
    const FileEntry* e = Selected(d);
    return e != nullptr && e->size != kDriveSize;
}

void End(Session& s, uint8_t code, std::string name) {
    s.result = {code, std::move(name)};
    s.done = true;
}

// The problem is shown after the list is drawn, so the drawing cannot cover it.
void Rescan(BrowserDialog& d) {
    ScanDirectory(d);
    DrawFileList(d);
    if (!d.list.scan_problem.empty()) ShowProbeMessage(d, d.list.scan_problem);
}

// The folder or place of the index becomes the current directory.
void OpenEntry(BrowserDialog& d, uint32_t index) {
    const FileEntry* e = EntryAt(d.list, index);
    if (e == nullptr || e->size >= 0) return;
    Disk& disk = d.ui.host.disk;
    // Only the place called kHomePlace is translated to the home directory. A folder that happens
    // to have the same name has another size and is opened under its own name.
    const std::string target = e->name == kHomePlace && e->size == kDriveSize
                                   ? disk.HomeDirectory()
                                   : e->name;
    // Copied because Rescan scans the list anew, and e must not be used after that.
    const std::string shown = e->name;
    const DiskStatus status = disk.ChangeDirectory(target);
    // Read back from the disk even if the change failed, so that the path shown is the directory
    // really listed.
    d.state.current_path = ReadCurrentDirectory(disk);
    Rescan(d);
    if (!status) ShowProbeMessage(d, "Cannot open " + shown + ": " + status.Reason());
}

// A name for a new folder or a rename: one entry of the current folder, nothing more.
std::string RefusedName(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return "A name cannot hold \"/\"";
    if (name == "." || name == "..") return Quoted(name) + " is not a name";
    return {};
}

// Runs one disk operation on a checked name, rescans, and says what went wrong.
template <class Operation>
void ChangeFolder(BrowserDialog& d, std::string_view name, std::string_view what,
                  Operation operation) {
    // A refused name never reaches the disk: the operation is skipped and a default status stands
    // in for its result. The rescan still runs, and the message comes after it so that it is not
    // drawn over.
    const std::string refused = RefusedName(name);
    const DiskStatus status = refused.empty() ? operation() : DiskStatus{};
    Rescan(d);
    if (!refused.empty()) {
        ShowProbeMessage(d, refused);
    } else if (!status) {
        ShowProbeMessage(d, std::string(what) + " failed: " + status.Reason());
    }
}

void ChangeMask(BrowserDialog& d) {
    const std::string mask =
        UpperCase(TiToUtf8(InputLine(d.ui, " Change file mask "_ct, "Enter new mask : ", kMaxNameLength)));
    // An empty answer keeps the present mask.
    if (mask.empty()) return;
    d.state.file_mask = mask;
    d.state.mask_follows_model = false;
    Rescan(d);
}

void NewFolder(BrowserDialog& d) {
    const std::string name = TiToUtf8(
        InputLine(d.ui, " Create a new folder "_ct, " Enter folder name : ", kMaxNameLength));
    if (name.empty()) return;
    ChangeFolder(d, name, "New dir", [&] { return d.ui.host.disk.MakeDirectory(name); });
}

void RenameSelected(BrowserDialog& d) {
    if (!SelectedIsManageable(d)) return;
    // A copy, since the prompt shows a shortened form while the disk needs the full name.
    const std::string old_name = Selected(d)->name;
    constexpr size_t kPromptNameCells = 30;  // so that the prompt's window fits the screen
    const std::string prompt =
        " Enter new name for \"" + ShownName(old_name, kPromptNameCells) + "\" : ";
    const std::string name =
        TiToUtf8(InputLine(d.ui, " Rename file or folder "_ct, prompt, kMaxNameLength));
    if (name.empty()) return;
    ChangeFolder(d, name, "Rename",
                 [&] { return d.ui.host.disk.Rename(old_name, name); });
}

void DeleteSelected(BrowserDialog& d) {
    if (!SelectedIsManageable(d)) return;
    // Copied whole, because the size decides between removing a folder and deleting a file, and
    // the name is needed with it. Only answer 1 goes on; another answer leaves the disk untouched
    // and skips the rescan.
    const FileEntry entry = *Selected(d);
    if (MessageBox(d.ui, " Warning "_ct, " Delete selected item ? "_ct, YesNoBar) != 1) return;
    Disk& disk = d.ui.host.disk;
    const DiskStatus status = entry.size == kFolderSize ? disk.RemoveDirectory(entry.name)
                                                        : disk.DeleteFile(entry.name);
    Rescan(d);
    if (!status) ShowProbeMessage(d, "Delete failed: " + status.Reason());
}

// Codes 1 and 7: in the load dialog only a probed calculator file; elsewhere whatever is
// selected, or nothing.
void Choose(Session& s, uint8_t code) {
    const FileEntry* e = Selected(s.d);
    if (s.mode == BrowseMode::kLoadArchive) {
        // On a folder, or a file not recognised by the probe, nothing happens and the dialog stays
        // open.
        if (SelectedIsFile(s.d) && s.d.list.isTi92 == 1) End(s, code, e->name);
        return;
    }
    End(s, code, e != nullptr ? e->name : "");
}

// Load mode takes a file whether or not the probe recognised it, and ignores anything else. Save
// mode also ends with a folder selected, but then with an empty name. Bitmap mode has no third
// button and does nothing.
void ChooseThird(Session& s) {
    const FileEntry* e = Selected(s.d);
    if (s.mode == BrowseMode::kLoadArchive) {
        if (SelectedIsFile(s.d)) End(s, 8, e->name);
    } else if (s.mode == BrowseMode::kSaveArchive) {
        End(s, 3, SelectedIsFile(s.d) ? e->name : "");
    }
}

// Bar codes are not the codes the caller receives. The second button has bar code 7 but returns 2;
// the third has 8 and returns 8 when loading and 3 when saving. Exit returns 0 with an empty name.
// Code 0, meaning no button was hit, falls to the default.
void RunCommand(Session& s, uint8_t code) {
    switch (code) {
        case command::kFirst: Choose(s, 1); break;
        case command::kSecond: Choose(s, 2); break;
        case command::kThird: ChooseThird(s); break;
        case command::kMask: ChangeMask(s.d); break;
        case command::kNewDir: NewFolder(s.d); break;
        case command::kRename: RenameSelected(s.d); break;
        case command::kDelete: DeleteSelected(s.d); break;
        case command::kExit: End(s, 0, ""); break;
        default: break;
    }
}

// Enter does what a double click does, and on a file what the first button does.
void EnterSelected(Session& s) {
    if (SelectedIsFile(s.d)) {
        RunCommand(s, command::kFirst);
    } else {
        OpenEntry(s.d, s.d.list.selected);
    }
}

void OfferKey(Session& s, uint8_t key) {
    if (const std::optional<ListMove> move = ListMoveOfKey(key)) MoveSelection(s.d, *move);
    if (key == key::kEnter) EnterSelected(s);
    if (key == key::kBackspace) OpenEntry(s.d, ParentIndex(s.d.list));
}

void ScrollWithWheel(BrowserDialog& d) {
    // Empties the queue of wheel movements. Those made away from the list are taken as well and
    // dropped, so they cannot scroll it later.
    while (const std::optional<MouseWheel> wheel = TakeMouseWheel(d.ui)) {
        if (OverList(d.list, wheel->cell.column, wheel->cell.row))
            ScrollListBy(d, wheel->notches * kWheelLinesPerNotch);
    }
}

void PollOnce(Session& s, const ButtonBar& bar) {
    BrowserDialog& d = s.d;
    const MouseCell cell = GetMouseCell(d.ui);
    const uint8_t buttons = GetMouseButtons(d.ui);
    // Releasing the buttons re-arms the repeat of scrolling for the next press.
    if (buttons == mouse_button::kNone) d.state.scroll_repeat_armed = true;
    uint8_t code = 0, key = 0;
    if (buttons == mouse_button::kLeft) {
        code = HitButtonBar(d.ui, bar, cell.column, cell.row, 0);
    } else if (PollKey(d.ui, key)) {
        // Esc leaves as Exit does, with the Exit button's press shown.
        code = HitButtonBar(d.ui, bar, cell.column, cell.row, key == key::kEsc ? 'X' : key);
    }
    // The click moves the selection before RunCommand looks at it.
    if (buttons == mouse_button::kLeft) ClickFileList(d, cell.column, cell.row);
    if (buttons == mouse_button::kLeftDouble)
        OpenEntry(d, EntryIndexAt(d.list, cell.column, cell.row));
    RunCommand(s, code);
    // A key that pressed a button is used up. Otherwise it may move the selection, open an entry
    // or go to the parent folder.
    if (code == 0) OfferKey(s, key);
    ScrollWithWheel(d);
}

void DrawSeparator(UiContext& ui) {
    // The line is 1 + 42 + 1 = 44 cells long, from column 18 to 61: one beyond each of the 19 and
    // 60 given to OpenWindow, so its end pieces meet the frame.
    WriteColourText(ui, kSeparatorColumn, kSeparatorRow,
                    ColourCode(attr::kWindow) + '\xC3' + std::string(kSeparatorLength, '\xC4') +
                        '\xB4');
}

// The dialog lists the disk's current directory: CurrentPath names it, or becomes its name when
// it names no folder that can be entered.
void AgreeOnCurrentPath(Disk& disk, BrowserState& state) {
    if (!state.current_path.empty() && state.current_path != disk.CurrentDirectory()) {
        disk.ChangeDirectory(state.current_path);
    }
    state.current_path = ReadCurrentDirectory(disk);
}

// The table's entries go back to the heap totals however the dialog is left.
class EntriesRelease {
public:
    explicit EntriesRelease(BrowserDialog& d) : d_(d) {}
    // A copy would release the same entries a second time.
    EntriesRelease(const EntriesRelease&) = delete;
    EntriesRelease& operator=(const EntriesRelease&) = delete;
    ~EntriesRelease() { ReleaseEntries(d_); }

private:
    BrowserDialog& d_;
};

// Clamps instead of letting the conversion wrap: 70000 becomes 65535, not 4464.
uint16_t SavedPosition(uint32_t first_visible) {
    return static_cast<uint16_t>(std::min<uint32_t>(first_visible, UINT16_MAX));
}

}  // namespace

BrowseResult BrowseFiles(UiContext& ui, BrowserState& state, BrowseMode mode) {
    Counted<FileList> list(ui.devices.heap);
    BrowserDialog d{ui, state, *list};
    // Declared after list and d, so it is destroyed before them and releases the entries while
    // both still exist. It also covers the early return below.
    const EntriesRelease release(d);
    AgreeOnCurrentPath(ui.host.disk, state);
    ScanDirectory(d);
    const ButtonBar& bar = BarFor(mode);
    HideMouse(ui);
    // If the window does not open, the mouse must be shown again before leaving, and the saved
    // scroll position stays as it was.
    if (!OpenWindow(ui, 19, 2, 60, 21, TitleFor(mode))) {
        ShowMouse(ui);
        return {};
    }
    DrawButtonBar(ui, bar);
    DrawSeparator(ui);
    ShowMouse(ui);
    DrawFileList(d);
    // The scan ran before there was a window, so its problem can only be shown now.
    if (!list->scan_problem.empty()) ShowProbeMessage(d, list->scan_problem);
    Session s{d, mode, {}};
    while (!s.done) PollOnce(s, bar);
    CloseWindow(ui);
    // Saved however the loop ended, Exit included.
    state.saved_first_visible = SavedPosition(list->firstVisible);
    return s.result;
}

}  // namespace kelmo
