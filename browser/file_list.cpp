/*
 * Keeps the browser's table of entries in step with the disk's current directory and puts it on
 * the screen. A scan fills the table with folders, matching files and places, numbered from 1,
 * with 0 standing for no entry. Arrows, wheel, keys and clicks change the first visible and
 * selected indexes in the shared list, and the rows are redrawn from those fields. Selecting a
 * file also reads its first bytes and reports on the two probe lines. A scan has to come before
 * drawing or moving, since it sets the count and indexes the others rely on.
 */
#include "browser/file_list.h"

#include "formats/calc_model.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "machine/heap.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "platform/cp437.h"
#include "platform/disk.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

constexpr char kUpArrow = '\x1E', kDownArrow = '\x1F', kTrack = '\xB1', kThumb = '\xDB';
constexpr char kLeftArrow = '\x1B', kCutMark = '\xAF';  // ← and », in code page 437
constexpr size_t kPathCells = 23;
constexpr int kPathColumn = 20, kPathRow = 3, kFreeColumn = 20, kFreeRow = 18, kFreeBlanks = 24;
// A row is 12 name cells, one blank and 8 kind cells, which add up to the list's width of 21.
constexpr int kKindOffset = 13, kKindCells = 8;
constexpr uint16_t kFirstScrollTicks = 40, kRepeatScrollTicks = 6;
// The 58 bytes read reach exactly to the end of the comment field (18 + 40), so these values have
// to change together.
constexpr size_t kProbeBytes = 58, kVersionAt = 8, kCommentAt = 18, kCommentBytes = 40;

namespace colour {
constexpr uint8_t kRow = 0x10, kSelectedRow = 0x40, kPath = 0x1E, kFree = 0x1B,
                  kComment = 0x17, kBar = 0x17, kWindow = 0x1F;
}  // namespace colour

bool IsFolder(const FileEntry& e) { return e.size == kFolderSize; }
bool IsDrive(const FileEntry& e) { return e.size == kDriveSize; }

int LastVisibleOffset(const FileList& list) { return list.bottomRow - list.topRow; }

bool InListColumns(const FileList& list, int column) {
    return column >= list.listColumn && column < list.listColumn + list.listWidth;
}

// The background sits in the high four bits and the foreground in the low four, so OR joins them:
// a selected folder gives 0x40 | 0x0E = 0x4E.
uint8_t EntryColour(const FileEntry& e, bool selected) {
    const uint8_t foreground = IsFolder(e) ? 0x0E : IsDrive(e) ? 0x0B : 0x0F;
    return static_cast<uint8_t>((selected ? colour::kSelectedRow : colour::kRow) | foreground);
}

// Folders and places are sorted out first because their sizes are negative markers, not byte
// counts. Each fixed text fills the 8 kind cells.
std::string KindText(const FileEntry& e) {
    if (IsFolder(e)) return "   (DIR)";
    if (IsDrive(e)) return "   (VOL)";
    if (e.unreachable != 0) return "(BROKEN)";
    return ByteCountIn(kKindCells, e.size);
}

// Swaps the table's previous share of the heap totals for the new one. Because counted_entries
// remembers what was last counted, a scan that follows one of 10 entries gives back those 10
// before counting its own, and passing 0 gives back the rest.
void AccountEntries(BrowserDialog& d, size_t entries) {
    HeapTotals& heap = d.ui.devices.heap;
    CountRelease(heap, d.list.counted_entries * sizeof(FileEntry));
    d.list.counted_entries = entries;
    CountAllocation(heap, entries * sizeof(FileEntry));
}

// The home place is listed only when the disk knows a home directory; the root place is added
// every time, so a scanned list has at least one entry.
void AddPlaces(const Disk& disk, std::vector<FileEntry>& entries) {
    entries.push_back({std::string(kRootPlace), kDriveSize});
    if (!disk.HomeDirectory().empty()) entries.push_back({std::string(kHomePlace), kDriveSize});
}

// Folders first (".." leading below the root), then the files of the mask, each part by name.
std::vector<FileEntry> EntriesOf(const Listing& listing, std::string_view mask, bool at_root) {
    std::vector<FileEntry> entries;
    // A folder that could not be read still leads back up.
    if (!listing.status && !at_root &&
        (listing.entries.empty() || listing.entries.front().name != "..")) {
        entries.push_back({"..", kFolderSize});
    }
    for (const DirEntry& e : listing.entries) {
        if (e.attributes == file_attr::kDirectory) entries.push_back({e.name, kFolderSize});
    }
    for (const DirEntry& e : listing.entries) {
        // The mask applies to files alone, so folders stay reachable whatever it is. The
        // unreachable code comes along because drawing and selecting both depend on it.
        if (e.attributes != file_attr::kDirectory && WildcardMatch(mask, e.name)) {
            entries.push_back({e.name, static_cast<int64_t>(e.size), e.unreachable});
        }
    }
    return entries;
}

void DrawScrollBar(BrowserDialog& d) {
    const FileList& list = d.list;
    const std::string code = ColourCode(colour::kBar);
    WriteColourText(d.ui, list.scrollColumn, list.topRow, code + kUpArrow);
    for (int row = list.topRow + 1; row < list.bottomRow; ++row) {
        WriteColourText(d.ui, list.scrollColumn, row, code + kTrack);
    }
    WriteColourText(d.ui, list.scrollColumn, list.bottomRow, code + kDownArrow);
}

// No thumb above 120 entries; the whole track with 12 or fewer.
void DrawThumb(BrowserDialog& d) {
    const FileList& list = d.list;
    if (list.count == 0) return;
    const uint32_t span = static_cast<uint32_t>(LastVisibleOffset(list));
    // With rows 5 to 16 the span is 11 and the track 10 rows, so 40 entries give 10 * 12 / 40 = 3
    // thumb rows.
    const uint32_t length = std::min((span - 1) * (span + 1) / list.count, span - 1);
    if (length == 0) return;
    uint32_t top = list.topRow + 1u;
    // Once the list is scrolled, the thumb starts at row 7 or below, which keeps row 6 for the
    // very top. With 40 entries the view can start at 29 at most, giving 7 + 28 * 6 / 28 = 13, so
    // the thumb covers rows 13 to 15, right above the arrow. Asking for more than 12 entries also
    // keeps the unsigned subtraction from wrapping and the divisor above zero.
    if (list.firstVisible > 1 && list.count > span + 1) {
        top = list.topRow + 2u +
              (list.firstVisible - 1) * (span - 2 - length) / (list.count - (span + 1));
    }
    for (uint32_t row = top; row < top + length; ++row) {
        WriteColourText(d.ui, list.scrollColumn, static_cast<int>(row), std::string(1, kThumb));
    }
}

void DrawPathLine(BrowserDialog& d) {
    // The row is blanked first because a shorter path would leave the old one's tail behind.
    WriteColourText(d.ui, kPathColumn, kPathRow, std::string(kPathCells, ' '));
    WriteColourText(d.ui, kPathColumn, kPathRow,
                    ColourCode(colour::kPath) +
                        PathLineText(d.state.current_path, d.state.file_mask));
}

void DrawFreeSpace(BrowserDialog& d) {
    const std::string code = ColourCode(colour::kFree);
    WriteColourText(d.ui, kFreeColumn, kFreeRow, code + std::string(kFreeBlanks, ' '));
    WriteColourText(d.ui, kFreeColumn, kFreeRow,
                    code + FreeSpaceText(d.ui.host.disk.FreeSpace(".")));
}

void ClearProbeLines(BrowserDialog& d) {
    const std::string blanks = ColourCode(colour::kWindow) + std::string(kProbeWidth, ' ');
    WriteColourText(d.ui, kProbeColumn, kProbeRow, blanks);
    WriteColourText(d.ui, kProbeColumn, kCommentRow, blanks);
}

// Moves the view without drawing and reports whether it could. A selection that falls off the
// bottom is pulled along: with entries 5 to 16 shown and 16 selected, the step shows 4 to 15 and
// selects 15.
bool StepListUp(FileList& list) {
    if (list.firstVisible < 2) return false;
    --list.firstVisible;
    if (list.selected > list.firstVisible + LastVisibleOffset(list)) --list.selected;
    return true;
}

// The view stops when its last row holds the last entry, so a list of 12 or fewer does not scroll.
// A selection pushed off the top moves to the new first row, but 0 stays 0, or scrolling would
// select something.
bool StepListDown(FileList& list) {
    if (list.firstVisible + LastVisibleOffset(list) >= list.count) return false;
    ++list.firstVisible;
    if (list.selected != 0 && list.selected < list.firstVisible) ++list.selected;
    return true;
}

// The first step after arming waits 40 ticks and later ones 6, so repeated steps pause once before
// they run on. WaitWhileHeldOnRow arms the long wait again when it finds the button up.
void FinishScrollStep(BrowserDialog& d) {
    DrawFileList(d);
    Delay(d.ui, d.state.scroll_repeat_armed ? kFirstScrollTicks : kRepeatScrollTicks);
    d.state.scroll_repeat_armed = false;
}

// The name cut so that name and suffix fill at most the probe line.
std::string ProbeLine(std::string_view name, std::string_view suffix) {
    return ShownName(name, kProbeWidth - suffix.size()) + std::string(suffix);
}

// An entry that cannot be followed says so under its name, with the system's reason below.
void ProbeUnreachable(BrowserDialog& d, const FileEntry& e) {
    d.list.isTi92 = 0;
    HideMouse(d.ui);
    ClearProbeLines(d);
    WriteColourText(d.ui, kProbeColumn, kProbeRow, ProbeLine(e.name, " : cannot be followed"));
    WriteColourText(
        d.ui, kProbeColumn, kCommentRow,
        ColourCode(colour::kComment) + ShownName(std::strerror(e.unreachable), kProbeWidth));
    ShowMouse(d.ui);
}

// The index must lie between 1 and the count, because its entry is dereferenced directly. The new
// selection is stored before the two rows are drawn, which is what makes the old row lose its
// highlight. An old index of 0 lands above the top row and draws nothing.
void Select(BrowserDialog& d, uint32_t index) {
    const uint32_t old = d.list.selected;
    d.list.selected = index;
    HideMouse(d.ui);
    DrawFileEntry(d, old);
    DrawFileEntry(d, index);
    ShowMouse(d.ui);
    const FileEntry& e = *EntryAt(d.list, index);
    // The unreachable test comes first so that a broken entry is not read. Folders and places have
    // negative sizes and leave the probe lines as they were.
    if (e.unreachable != 0) {
        ProbeUnreachable(d, e);
    } else if (e.size >= 0) {
        ProbeFileHeader(d, e.name);
    }
}

// Until the button is let go (which arms the scroll repeat) or the pointer leaves the row.
void WaitWhileHeldOnRow(BrowserDialog& d, int row) {
    for (;;) {
        const MouseCell cell = GetMouseCell(d.ui);
        if (GetMouseButtons(d.ui) == mouse_button::kNone) {
            d.state.scroll_repeat_armed = true;
            return;
        }
        if (cell.row != row || !InListColumns(d.list, cell.column)) return;
    }
}

std::string VersionDigit(const std::vector<uint8_t>& bytes, size_t at) {
    return at < bytes.size() ? NumStr(1, bytes[at]) : "?";
}

std::string CommentOf(const std::vector<uint8_t>& bytes) {
    if (bytes.size() <= kCommentAt) return {};
    const std::span<const uint8_t> field(bytes.data() + kCommentAt, bytes.size() - kCommentAt);
    return CharsToString(field, kCommentBytes);
}

// The model whose signature the file of that name begins with.
std::optional<FileSignature> Signature(const std::optional<std::vector<uint8_t>>& bytes,
                                       std::string_view name) {
    // A file that could not be read counts as one without a signature, so the probe reports both
    // as an unknown format.
    return bytes ? SignatureOf(*bytes, name) : std::nullopt;
}

}  // namespace

std::string ReadCurrentDirectory(const Disk& disk) { return disk.CurrentDirectory(); }

// Turns the 1-based index into a table position; 0 and anything past the count give null, which is
// how callers recognise an empty row.
const FileEntry* EntryAt(const FileList& list, uint32_t index) {
    if (index == 0 || index > list.count) return nullptr;
    return &list.entries[index - 1];
}

// Row 8 with entry 4 at the top gives 8 - 5 + 4 = 7. The result can exceed the count when the row
// lies below the last entry, so it has to go through EntryAt before use.
uint32_t EntryIndexAt(const FileList& list, int column, int row) {
    if (!InListColumns(list, column) || row < list.topRow || row > list.bottomRow) return 0;
    return static_cast<uint32_t>(row - list.topRow) + list.firstVisible;
}

// The selection is dropped because old indexes mean nothing in the new table. A failed read still
// leaves a usable list, with the reason kept in scan_problem.
void ScanDirectory(BrowserDialog& d) {
    const Disk& disk = d.ui.host.disk;
    const Listing listing = disk.ReadListing(".", d.state.file_mask, FolderEntries::Listed);
    FileList& list = d.list;
    list.entries = EntriesOf(listing, d.state.file_mask, disk.CurrentDirectory() == "/");
    AddPlaces(disk, list.entries);
    list.count = static_cast<uint32_t>(list.entries.size());
    AccountEntries(d, list.entries.size());
    list.selected = 0;
    list.scan_problem =
        listing.status ? "" : "Cannot read folder: " + listing.status.Reason();
    const uint32_t saved = d.state.saved_first_visible;
    // The saved position is used only if it fills all 12 rows: starting at 5 needs at least 16
    // entries, otherwise the list starts at 1.
    list.firstVisible =
        saved + static_cast<uint32_t>(LastVisibleOffset(list)) > list.count ? 1 : saved;
}

void ReleaseEntries(BrowserDialog& d) {
    AccountEntries(d, 0);
    d.list.entries.clear();
    d.list.count = 0;
}

void DrawFileEntry(BrowserDialog& d, uint32_t index) {
    const FileList& list = d.list;
    // Signed 64-bit arithmetic lets an entry above the view give a negative row instead of
    // wrapping: index 3 with entry 10 at the top is 5 + 3 - 10 = -2, which the range test rejects.
    const int64_t row = int64_t{list.topRow} + index - list.firstVisible;
    if (row < list.topRow || row > list.bottomRow) return;
    const int y = static_cast<int>(row);
    const bool selected = index != 0 && index == list.selected;
    // Blanking the full width removes longer old text, carries the highlight across the row and
    // clears rows past the last entry.
    WriteColourText(d.ui, list.listColumn, y,
                    ColourCode(selected ? colour::kSelectedRow : colour::kRow) +
                        std::string(list.listWidth, ' '));
    const FileEntry* e = EntryAt(list, index);
    if (e == nullptr) return;
    const std::string code = ColourCode(EntryColour(*e, selected));
    WriteColourText(d.ui, list.listColumn, y, code + ShownName(e->name, kNameCells));
    WriteColourText(d.ui, list.listColumn + kKindOffset, y, code + KindText(*e));
}

void DrawFileList(BrowserDialog& d) {
    HideMouse(d.ui);
    for (int offset = 0; offset <= LastVisibleOffset(d.list); ++offset) {
        DrawFileEntry(d, d.list.firstVisible + static_cast<uint32_t>(offset));
    }
    // The bar has to precede the thumb, because its track would paint over it.
    DrawScrollBar(d);
    DrawThumb(d);
    DrawPathLine(d);
    DrawFreeSpace(d);
    ShowMouse(d.ui);
}

bool ScrollListUp(BrowserDialog& d) {
    if (!StepListUp(d.list)) return false;
    FinishScrollStep(d);
    return true;
}

bool ScrollListDown(BrowserDialog& d) {
    if (!StepListDown(d.list)) return false;
    FinishScrollStep(d);
    return true;
}

void ScrollListBy(BrowserDialog& d, int lines) {
    bool moved = false;
    // The step stands to the left of || so that it runs on each pass; the other way round, the
    // first success would stop the rest. The sign of lines picks the loop that runs, and the list
    // is drawn once at the end.
    for (int i = 0; i < lines; ++i) moved = StepListDown(d.list) || moved;
    for (int i = 0; i > lines; --i) moved = StepListUp(d.list) || moved;
    if (moved) DrawFileList(d);
}

bool OverList(const FileList& list, int column, int row) {
    return column >= list.scrollColumn && column < list.listColumn + list.listWidth &&
           row >= list.topRow && row <= list.bottomRow;
}

void MoveSelection(BrowserDialog& d, ListMove move) {
    FileList& list = d.list;
    if (list.count == 0) return;
    const int64_t page = LastVisibleOffset(list) + 1;
    // With nothing selected, Up and Down start on the first entry shown.
    const bool step = move == ListMove::Up || move == ListMove::Down;
    int64_t index = list.selected == 0 && step
                        ? list.firstVisible
                        : MovedIndex(list.selected == 0 ? list.firstVisible : list.selected, move,
                                     page, list.count);
    // ".." is opened with Backspace, never selected; showing the top shows it again.
    const bool parent_first = EntryAt(list, 1)->name == "..";
    if (parent_first && index == 1) index = std::min<int64_t>(2, list.count);
    int64_t first = FirstVisibleShowing(index, list.firstVisible, page);
    if (parent_first && index == 2) first = 1;
    // The view moves before Select runs, so the chosen entry has a row to be drawn on.
    if (first != list.firstVisible) {
        list.firstVisible = static_cast<uint32_t>(first);
        DrawFileList(d);
    }
    Select(d, static_cast<uint32_t>(index));
}

uint32_t ParentIndex(const FileList& list) {
    const FileEntry* first = EntryAt(list, 1);
    return first != nullptr && first->name == ".." ? 1 : 0;
}

// With the default geometry, columns 19 to 21 count as the scroll bar, where rows 5 to 7 step up
// and 14 to 16 step down. The list begins at column 22, so a click on the bar yields no entry and
// returns without waiting.
void ClickFileList(BrowserDialog& d, int column, int row) {
    const FileList& list = d.list;
    if (column >= list.scrollColumn - 1 && column <= list.scrollColumn + 1) {
        if (row >= list.topRow && row <= list.topRow + 2) ScrollListUp(d);
        if (row >= list.bottomRow - 2 && row <= list.bottomRow) ScrollListDown(d);
    }
    const uint32_t index = EntryIndexAt(list, column, row);
    const FileEntry* e = EntryAt(list, index);
    if (e == nullptr) return;
    if (e->name != "..") Select(d, index);
    WaitWhileHeldOnRow(d, row);
}

// The signature decides both the probe text and isTi92. The version comes from bytes 8 and 9, and
// a file too short to hold one of them shows "?" in its place.
void ProbeFileHeader(BrowserDialog& d, const std::string& name) {
    const auto bytes = d.ui.host.disk.ReadFileStart(name, kProbeBytes);
    HideMouse(d.ui);
    ClearProbeLines(d);
    const auto signature = Signature(bytes, name);
    if (!signature) {
        d.list.isTi92 = 0;
        WriteColourText(d.ui, kProbeColumn, kProbeRow, ProbeLine(name, " : Unknown format"));
    } else {
        d.list.isTi92 = 1;
        const std::string version =
            VersionDigit(*bytes, kVersionAt) + "." + VersionDigit(*bytes, kVersionAt + 1);
        WriteColourText(d.ui, kProbeColumn, kProbeRow,
                        ProbeLine(name, " : " + std::string(signature->probe_name) + " file v" +
                                            version));
        WriteColourText(d.ui, kProbeColumn, kCommentRow,
                        ColourCode(colour::kComment) + CommentOf(*bytes));
    }
    ShowMouse(d.ui);
}

void ShowProbeMessage(BrowserDialog& d, std::string_view text) {
    HideMouse(d.ui);
    ClearProbeLines(d);
    WriteColourText(d.ui, kProbeColumn, kProbeRow, ShownName(text, kProbeWidth));
    ShowMouse(d.ui);
}

namespace {

// The cells' texts from the first one given.
std::string Joined(const std::vector<std::string>& cells, size_t first) {
    std::string text;
    for (size_t i = first; i < cells.size(); ++i) text += cells[i];
    return text;
}

}  // namespace

// Counts the cells HostTextCells returns, not the name's bytes. Fifteen cells in a space of 12
// become 11 and the mark; a width of 0 gives an empty text.
std::string ShownName(std::string_view name, size_t cells) {
    std::vector<std::string> shown = HostTextCells(name);
    if (shown.size() > cells) {
        shown.resize(cells > 0 ? cells - 1 : 0);
        if (cells > 0) shown.emplace_back(1, kCutMark);
    }
    return Joined(shown, 0);
}

std::string FreeSpaceText(std::optional<uint64_t> bytes) {
    if (!bytes) return "Free space unknown";
    constexpr uint64_t kTenDigits = 10'000'000'000;
    if (*bytes < kTenDigits) return NumStrSep(static_cast<int64_t>(*bytes)) + " Bytes free";
    constexpr std::array<const char*, 6> kUnits = {"KB", "MB", "GB", "TB", "PB", "EB"};
    uint64_t amount = *bytes;
    size_t unit = 0;
    // The first division happens before the unit moves, so one division means KB. 2^44 bytes
    // become 17,179,869,184 KB, still over ten digits, and then 16,777,216 MB.
    for (amount /= 1024; amount >= kTenDigits && unit + 1 < kUnits.size(); amount /= 1024) ++unit;
    return NumStrSep(static_cast<int64_t>(amount)) + " " + kUnits[unit] + " free";
}

std::string PathLineText(std::string_view current_path, std::string_view mask) {
    std::string path(current_path);
    if (path != "/") path += '/';
    path += mask;
    const std::vector<std::string> shown = HostTextCells(path);
    if (shown.size() <= kPathCells) return Joined(shown, 0);
    return kLeftArrow + Joined(shown, shown.size() - (kPathCells - 1));
}

}  // namespace kelmo
