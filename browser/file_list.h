// The browser's list of entries (folders, the matching files, the places to jump to) and the
// operations that scan, draw, scroll, click and probe it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/file_browser.h"
#include "ui/list_moves.h"

namespace kelmo {

class Disk;

// The kind of an entry is told from its size.
inline constexpr int64_t kFolderSize = -1, kDriveSize = -2;

// The places that stand in for drives: the root and the home folder.
inline constexpr std::string_view kRootPlace = "/", kHomePlace = "~";

struct FileEntry {
    std::string name;  // the host's whole name; kRootPlace or kHomePlace for a place
    int64_t size = 0;  // a file's bytes, or kFolderSize, or kDriveSize
    int unreachable = 0;  // the system's errno for an entry that cannot be followed (a link)
};

// FileList. The table has no fixed bound: a folder of any size is listed whole.
struct FileList {
    uint8_t isTi92 = 0;  // the last file probed began with a signature of the TI-92's family
    uint8_t listColumn = 22;
    uint8_t scrollColumn = 20;
    uint8_t topRow = 5;
    uint8_t bottomRow = 16;
    uint8_t listWidth = 21;
    uint32_t count = 0;
    uint32_t firstVisible = 1;
    uint32_t selected = 0;  // 0 for none
    std::vector<FileEntry> entries;  // entry i (from 1) is entries[i - 1]
    size_t counted_entries = 0;      // table entries held in the heap totals
    std::string scan_problem;        // why the last scan could not read the whole folder
};

// One opening of the dialog: what its operations work on.
struct BrowserDialog {
    UiContext& ui;
    BrowserState& state;
    FileList& list;
};

// The probe lines' and path line's geometry.
inline constexpr int kProbeColumn = 20, kProbeRow = 20, kCommentRow = 21, kProbeWidth = 40;
inline constexpr int kNameCells = 12;  // a list row's cells for a name

// The current directory in the CurrentPath form: absolute, "/" at the root, no trailing "/".
std::string ReadCurrentDirectory(const Disk& disk);

void ScanDirectory(BrowserDialog& d);
// Gives the table's entries back to the heap totals (the dialog closes).
void ReleaseEntries(BrowserDialog& d);
const FileEntry* EntryAt(const FileList& list, uint32_t index);
// The index of the entry that the list shows at the cell; 0 for a cell outside the list's rows
// and columns.
uint32_t EntryIndexAt(const FileList& list, int column, int row);

void DrawFileEntry(BrowserDialog& d, uint32_t index);
void DrawFileList(BrowserDialog& d);
bool ScrollListUp(BrowserDialog& d);
bool ScrollListDown(BrowserDialog& d);
// The view moves by `lines` (down when positive) as far as the list allows, without the arrows'
// delays, taking the selection along as they do (the mouse wheel).
void ScrollListBy(BrowserDialog& d, int lines);
// Whether the cell is on the list's rows, its scroll bar included.
bool OverList(const FileList& list, int column, int row);
// The keys' way through the list: the selection moves (over "..") and the view follows it.
void MoveSelection(BrowserDialog& d, ListMove move);
// The index of "..", 0 at the root.
uint32_t ParentIndex(const FileList& list);
void ClickFileList(BrowserDialog& d, int column, int row);
void ProbeFileHeader(BrowserDialog& d, const std::string& name);
// Clears both probe lines and writes the text on the first, cut to fit.
void ShowProbeMessage(BrowserDialog& d, std::string_view text);

// A host name as code page 437 in at most `cells` cells; a name cut short ends in a mark.
std::string ShownName(std::string_view name, size_t cells);
// The free-space line's text: the bytes in up to 10 digits, or a larger unit when they need more.
std::string FreeSpaceText(std::optional<uint64_t> bytes);
// The path line: CurrentPath and the mask, its last 22 characters behind an arrow when too long.
std::string PathLineText(std::string_view current_path, std::string_view mask);

}  // namespace kelmo
