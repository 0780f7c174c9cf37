// The two lists of calculator variables behind the panels, organised in folders as the
// calculator's memory is: the archive (variables with their contents) and a copy of the
// calculator's directory (names, types and sizes).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/heap.h"
#include "formats/var_types.h"
#include "lists/counted.h"

namespace kelmo {

struct UiContext;
struct ListsContext;

// One variable, folder or ".." line.
struct VarEntry {
    int32_t size = 0;  // variable: bytes; folder: used slots of its table; root slot 0: folders
    uint8_t type = 0;  // index into VarTypeNames and VarTypeExt
    bool selected = false;
    VarName folder{};  // the calculator folder a variable came with
    VarName name{};
    CountedBlock data;  // the variable's contents; the archive list owns it

    int32_t dataSize() const noexcept { return static_cast<int32_t>(data.size()); }
};

inline constexpr int kTableSlots = 97;
inline constexpr int kMaxFolders = 32;
inline constexpr int kMaxFolderSlots = 96;  // the ".." entry and 95 variables

struct FolderTable {
    std::array<Counted<VarEntry>, kTableSlots> slots;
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
    uint16_t selectedCount = 0;
    int32_t selectedBytes = 0;
    std::array<Counted<FolderTable>, kMaxFolders + 1> tables;
};

// Reading a list: the used slots of table t are kept in the entry of root slot t.
int FolderCount(const VarList& list);
int SlotCount(const VarList& list, int table);
VarEntry* EntryAt(const VarList& list, int table, int slot);  // none past the table's count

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

enum class FolderInsert : uint8_t {
    Entered,  // it existed and is now the current folder
    Created,  // it is new; the current folder is unchanged
    Refused,  // the list holds 32 folders already
};
FolderInsert InsertFolder(UiContext& ui, VarList& list, const VarName& name);
// Stores the entry in the current folder, replacing a variable of the same name, and takes its
// data block. Refused (false, the list unchanged, the block left with the caller) when no
// folder is current or the folder is full.
[[nodiscard]] bool InsertVariable(UiContext& ui, VarList& list, VarEntry&& entry, bool redraw);
void FreeListData(VarList& list);
void FreeListRecords(VarList& list);

}  // namespace kelmo
