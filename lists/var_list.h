// The two lists of calculator variables behind the panels, organised in folders as the
// calculator's memory is: the archive (variables with their contents) and a copy of the
// calculator's directory (names, types and sizes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/calc_model.h"
#include "formats/packet_format.h"
#include "formats/var_types.h"
#include "machine/counted.h"
#include "machine/heap.h"

namespace kelmo {

struct ListsContext;

// One variable, folder or ".." line.
struct VarEntry {
    int32_t size = 0;  // variable: bytes; folder: used slots of its table; root slot 0: folders
    uint8_t type = 0;  // index into VarTypeNames and VarTypeExt
    uint8_t attribute = 0;  // the calculator's var_attribute (the family's listings only)
    // An archive variable: the model whose calculator or file it came from, which its files are
    // written for and which a calculator must fit; none for one made here (a TXT import).
    std::optional<CalcModel> model;
    bool selected = false;
    VarName folder{};  // the calculator folder a variable came with
    VarName name{};
    CountedBlock data;  // the variable's contents; the archive list owns it

    int32_t dataSize() const noexcept { return static_cast<int32_t>(data.size()); }
};

inline constexpr int kTableSlots = 97;
// Root table 0 lists the folders (its slot 0 counts them); in a folder's table, slot 1 is "..",
// and its variables start at slot 2.
inline constexpr int kRootTable = 0, kParentSlot = 1, kFirstVariableSlot = 2;
inline constexpr int kMaxFolders = 32;
inline constexpr int kMaxFolderSlots = 96;  // the ".." entry and 95 variables

struct FolderTable {
    std::array<Counted<VarEntry>, kTableSlots> slots;
};

struct ListedName {
    VarName folder{};
    VarName name{};
    friend bool operator==(const ListedName&, const ListedName&) = default;
};

struct VarList {
    std::string title;
    uint8_t scrollColumn = 0;
    uint8_t listColumn = 0;
    uint8_t topRow = 0;
    uint8_t bottomRow = 0;
    uint8_t listWidth = 0;
    uint8_t folder = 0;  // 0 the list of folders, k inside folder k
    uint16_t firstVisible = 1;
    uint16_t cursor = 1;         // the keyboard's cursor line: a slot of the shown table
    bool cursor_shown = false;   // the panel has the focus and a key has moved it
    uint16_t selectedCount = 0;
    int32_t selectedBytes = 0;
    std::array<Counted<FolderTable>, kMaxFolders + 1> tables;
    // The calculator's variables that its listing named but the list had no room for.
    std::vector<ListedName> unlisted;
};

// Reading a list: the used slots of table t are kept in the entry of root slot t.
int FolderCount(const VarList& list);
int SlotCount(const VarList& list, int table);
VarEntry* EntryAt(const VarList& list, int table, int slot);  // none past the table's count

// The slot of the entry in table `table` (".." included), of the folder in the root table, of
// the variable in table `table`; 0 when there is none of that name.
int FindEntry(const VarList& list, int table, const VarName& name);
int FindFolder(const VarList& list, const VarName& name);
int FindVariable(const VarList& list, int table, const VarName& name);
// Whether the list, or what its listing could not hold, has the variable in the folder of
// that name.
bool ListHolds(const VarList& list, const VarName& folder, const VarName& name);

// Whether InsertFolder / InsertVariable (into the current folder) would store the name: it is
// there already, or there is a free place for it.
bool HasRoomForFolder(const VarList& list, const VarName& name);
bool HasRoomForVariable(const VarList& list, const VarName& name);

// The parts lists are built from, for those that build one without the insertion order.
Counted<VarEntry> NewEntry(HeapTotals& heap, const VarName& name, uint8_t type, int32_t size);
// The entry whose size counts the used slots of table t: root slot t.
VarEntry& CountEntry(const VarList& list, int table);
// The table of a new folder at root slot `slot`, its entry (size 1) and its ".." entry.
void MakeFolderAt(HeapTotals& heap, VarList& list, int slot, const VarName& name);

void InitArchiveList(ListsContext& lists);
void InitCalcList(ListsContext& lists);

// The list's changes draw nothing: whoever changes a list shown in a panel redraws the panel.
enum class FolderInsert : uint8_t {
    Entered,  // it existed and is now the current folder
    Created,  // it is new; the current folder is unchanged
    Refused,  // the list holds 32 folders already
};
FolderInsert InsertFolder(HeapTotals& heap, VarList& list, const VarName& name);
// Makes the folder current, creating it when missing; false when the list holds 32 folders.
bool EnterFolder(HeapTotals& heap, VarList& list, const VarName& name);
// Stores the entry in the current folder, replacing a variable of the same name, and takes its
// data block. Refused (false, the list unchanged, the block left with the caller) when no
// folder is current or the folder is full.
[[nodiscard]] bool InsertVariable(HeapTotals& heap, VarList& list, VarEntry&& entry);
// The variable at `slot` of the folder's table goes; the slots after it move down.
void RemoveVariable(VarList& list, int folder, int slot);
// Every variable of the folder goes; its ".." stays.
void EmptyFolder(VarList& list, int folder);
// The folder's table and its entry go; the folders after it move down with their tables.
void RemoveFolder(VarList& list, int folder);
void FreeListData(VarList& list);
void FreeListRecords(VarList& list);

// Whether the listing fitted into the list: entries past 32 folders, or past 95 variables in a
// folder, are dropped (with the variables of a dropped folder), their names kept in `unlisted`.
enum class ListingFit : uint8_t { Whole, Cut };
// Builds the freshly initialised calculator list from the listing, in the calculator's order;
// a variable listed before any folder goes into a folder "main" made for it. The list is
// shown at its folders.
ListingFit StoreListing(HeapTotals& heap, VarList& list, std::span<const DirectoryEntry> entries);

// The name without its padding, between double quotes, as the messages show it.
std::string Quoted(const VarName& name);
// The archive's title after a load from or a save to a file: the file's name before its first
// dot as the calculator's characters (Überlange.92t gives überlange), lower case, at most 12.
std::string ArchiveTitleOf(std::string_view file_name);

}  // namespace kelmo
