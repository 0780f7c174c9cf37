#include "lists/var_list.h"

#include <algorithm>
#include <utility>

#include "lists/lists_context.h"
#include "lists/panel.h"

namespace kelmo {
namespace {

constexpr int kRootTable = 0;
constexpr int kParentSlot = 1;
constexpr int kFirstVariableSlot = 2;

struct ListGeometry {
    const char* title;
    uint8_t scrollColumn, listColumn;
};

// The first slot from `from` on whose name is not less than `name`; count + 1 if none.
int InsertionSlot(const VarList& list, int table, int from, const VarName& name) {
    const int count = SlotCount(list, table);
    for (int slot = from; slot <= count; ++slot) {
        if (!(EntryAt(list, table, slot)->name < name)) return slot;
    }
    return count + 1;
}

int FindFolder(const VarList& list, const VarName& name) {
    for (int slot = 1; slot <= FolderCount(list); ++slot) {
        if (EntryAt(list, kRootTable, slot)->name == name) return slot;
    }
    return 0;
}

// Moves slots from..last of the table up by one, leaving slot `from` empty.
void OpenSlot(FolderTable& table, int from, int last) {
    std::move_backward(table.slots.begin() + from, table.slots.begin() + last + 1,
                       table.slots.begin() + last + 2);
}

void InitList(ListsContext& lists, VarList& list, const ListGeometry& g) {
    FreeListRecords(list);
    list.title = g.title;
    list.scrollColumn = g.scrollColumn;
    list.listColumn = g.listColumn;
    list.topRow = 1;
    list.bottomRow = 23;
    list.listWidth = 21;
    list.folder = 0;
    list.firstVisible = 1;
    list.selectedCount = 0;
    list.selectedBytes = 0;
    list.tables[kRootTable] = Counted<FolderTable>(lists.devices.heap);
    list.tables[kRootTable]->slots[0] = Counted<VarEntry>(lists.devices.heap);
}

bool CurrentFolderHolds(const VarList& list, const VarName& name) {
    const int slot = InsertionSlot(list, list.folder, kFirstVariableSlot, name);
    return slot <= SlotCount(list, list.folder) && EntryAt(list, list.folder, slot)->name == name;
}

}  // namespace

Counted<VarEntry> NewEntry(HeapTotals& heap, const VarName& name, uint8_t type, int32_t size) {
    Counted<VarEntry> entry(heap);
    entry->name = name;
    entry->type = type;
    entry->size = size;
    return entry;
}

VarEntry& CountEntry(const VarList& list, int table) {
    return *list.tables[kRootTable]->slots[table];
}

void MakeFolderAt(HeapTotals& heap, VarList& list, int slot, const VarName& name) {
    list.tables[slot] = Counted<FolderTable>(heap);
    list.tables[kRootTable]->slots[slot] = NewEntry(heap, name, var_type::kFolder, 1);
    list.tables[slot]->slots[kParentSlot] = NewEntry(heap, MakeVarName(".."), var_type::kParent, 0);
}

int FolderCount(const VarList& list) {
    return list.tables[kRootTable] ? CountEntry(list, kRootTable).size : 0;
}

int SlotCount(const VarList& list, int table) {
    const bool exists = list.tables[kRootTable] && table >= 0 && table <= FolderCount(list);
    return exists ? CountEntry(list, table).size : 0;
}

VarEntry* EntryAt(const VarList& list, int table, int slot) {
    if (slot < 1 || slot > SlotCount(list, table)) return nullptr;
    return list.tables[table]->slots[slot].get();
}

bool HasRoomForFolder(const VarList& list, const VarName& name) {
    return list.tables[kRootTable] &&
           (FindFolder(list, name) != 0 || FolderCount(list) < kMaxFolders);
}

bool HasRoomForVariable(const VarList& list, const VarName& name) {
    if (list.folder < 1 || list.folder > FolderCount(list)) return false;
    return CurrentFolderHolds(list, name) || SlotCount(list, list.folder) < kMaxFolderSlots;
}

void InitArchiveList(ListsContext& lists) {
    InitList(lists, lists.archive, {"no_name", 0, 2});
    InsertFolder(lists, lists.archive, MakeVarName("main"));
}

void InitCalcList(ListsContext& lists) {
    InitList(lists, lists.calc, {"<TI92>", 79, 57});
}

FolderInsert InsertFolder(UiContext& ui, VarList& list, const VarName& name) {
    if (!HasRoomForFolder(list, name)) return FolderInsert::Refused;
    if (const int found = FindFolder(list, name); found != 0) {
        list.folder = static_cast<uint8_t>(found);
        list.firstVisible = 1;
        DrawPanel(ui, list, true);
        return FolderInsert::Entered;
    }
    const int n = FolderCount(list);
    const int slot = InsertionSlot(list, kRootTable, 1, name);
    OpenSlot(*list.tables[kRootTable], slot, n);
    std::move_backward(list.tables.begin() + slot, list.tables.begin() + n + 1,
                       list.tables.begin() + n + 2);
    MakeFolderAt(ui.devices.heap, list, slot, name);
    ++CountEntry(list, kRootTable).size;
    return FolderInsert::Created;
}

bool InsertVariable(UiContext& ui, VarList& list, VarEntry&& entry, bool redraw) {
    if (!HasRoomForVariable(list, entry.name)) return false;
    const int t = list.folder;
    const int n = SlotCount(list, t);
    const int slot = InsertionSlot(list, t, kFirstVariableSlot, entry.name);
    FolderTable& table = *list.tables[t];
    if (slot > n || table.slots[slot]->name != entry.name) {
        OpenSlot(table, slot, n);
        table.slots[slot] = Counted<VarEntry>(ui.devices.heap);
        ++CountEntry(list, t).size;
    }
    *table.slots[slot] = std::move(entry);  // the replaced variable's block is released here
    table.slots[slot]->selected = false;
    if (redraw) DrawPanel(ui, list, false);
    return true;
}

void FreeListData(VarList& list) {
    for (int t = 1; t <= FolderCount(list); ++t) {
        for (int slot = kFirstVariableSlot; slot <= SlotCount(list, t); ++slot) {
            EntryAt(list, t, slot)->data.Release();
        }
    }
}

// Downwards, so that each table's count, kept in the root table, is read before it goes.
void FreeListRecords(VarList& list) {
    for (int t = FolderCount(list); t >= 0; --t) list.tables[t].Reset();
}

}  // namespace kelmo
