/*
 * Keeps each variable list as a root table of folders plus one table of variables per folder. The
 * number of used slots in table t is the size of the entry in root slot t, and root slot 0 counts
 * the folders, so tables and root slots must shift together. InitList comes first, since it makes
 * the root table and the zero count that the rest reads. After that a list grows either through
 * InsertFolder and InsertVariable, which place by name, or through StoreListing, which appends in
 * the order of the listing. The `folder` index says where variables are inserted.
 */
#include "lists/var_list.h"

#include <algorithm>
#include <utility>

#include "lists/lists_context.h"
#include "formats/ti_chars.h"
#include "ui/text.h"

namespace kelmo {
namespace {
constexpr size_t kMaxTitleLength = 12;
}  // namespace
namespace {

// What differs between the two panels; InitList gives both the same rows and width.
struct ListGeometry {
    std::string_view title;
    uint8_t scrollColumn, listColumn;
};

// The first slot from `from` on whose name is not less than `name`; count + 1 if none.
int InsertionSlot(const VarList& list, int table, int from, const VarName& name) {
    const int count = SlotCount(list, table);
    for (int slot = from; slot <= count; ++slot) {
        // An equal name stops the search too, which is how InsertVariable notices a replacement.
        // With "..", a, c in slots 1 to 3, b gives 3 and d gives 4.
        if (!(EntryAt(list, table, slot)->name < name)) return slot;
    }
    return count + 1;
}

// Moves slots from..last of the table up by one, leaving slot `from` empty.
void OpenSlot(FolderTable& table, int from, int last) {
    // With `from` equal to last + 1 the range is empty and nothing moves. Slot last + 1 must
    // exist, which the callers ensure by checking for room first.
    std::move_backward(table.slots.begin() + from, table.slots.begin() + last + 1,
                       table.slots.begin() + last + 2);
}

void InitList(ListsContext& lists, VarList& list, const ListGeometry& g) {
    // The old tables go first, because their counts are read through the root table that is
    // replaced below.
    FreeListRecords(list);
    list.title = g.title;
    list.scrollColumn = g.scrollColumn;
    list.listColumn = g.listColumn;
    list.topRow = 1;
    list.bottomRow = 23;
    list.listWidth = 21;
    list.folder = 0;
    list.firstVisible = 1;
    list.cursor = 1;
    list.selectedCount = 0;
    list.selectedBytes = 0;
    list.tables[kRootTable] = Counted<FolderTable>(lists.devices.heap);
    // Slot 0 must exist before any count is read; its default size of 0 means no folders yet.
    list.tables[kRootTable]->slots[0] = Counted<VarEntry>(lists.devices.heap);
}

// Zero can mean "not found" because searches start at slot 1 or later.
int FindIn(const VarList& list, int table, int from, const VarName& name) {
    for (int slot = from; slot <= SlotCount(list, table); ++slot) {
        if (EntryAt(list, table, slot)->name == name) return slot;
    }
    return 0;
}

// Slot `slot` of a table with `count` used slots goes; the slots after it move down by one.
template <class Slots>
void CloseSlot(Slots& slots, int slot, int count) {
    slots[static_cast<size_t>(slot)].Reset();
    // The caller lowers the count afterwards; `count` here is still the old one. Removing slot 2
    // of 4 moves 3 to 2 and 4 to 3.
    std::move(slots.begin() + slot + 1, slots.begin() + count + 1, slots.begin() + slot);
}

// Carried from entry to entry, since a variable belongs to the folder named last before it.
struct ListingState {
    VarName current_folder = MakeVarName("");
    bool folder_dropped = false;  // the entries that follow belong to a folder not stored
    bool cut = false;
};

// The list's `folder` counts the folders stored while the listing is read; the root count
// follows it, so that the list reads consistently after every entry.
void ListFolder(HeapTotals& heap, VarList& list, ListingState& s, const VarName& name) {
    // Set even when the folder is then dropped, so that its variables enter `unlisted` under the
    // right folder name.
    s.current_folder = name;
    if (list.folder >= kMaxFolders) {
        s.folder_dropped = s.cut = true;
        return;
    }
    const int f = ++list.folder;
    MakeFolderAt(heap, list, f, name);
    CountEntry(list, kRootTable).size = f;
    s.folder_dropped = false;
}

void ListVariable(HeapTotals& heap, VarList& list, ListingState& s, const DirectoryEntry& e) {
    if (list.folder == 0) ListFolder(heap, list, s, MakeVarName("main"));
    const int f = list.folder;
    const int n = SlotCount(list, f);
    // The dropped flag has to be tested: after a 33rd folder, list.folder still points at the
    // 32nd, which would otherwise receive the variables.
    if (s.folder_dropped || n >= kMaxFolderSlots) {
        s.cut = true;
        list.unlisted.push_back({s.current_folder, e.name});
        return;
    }
    Counted<VarEntry> entry = NewEntry(heap, e.name, e.type, e.size);
    entry->folder = s.current_folder;
    entry->attribute = e.attribute;
    // A new folder counts 1 for its "..", so its first variable lands in slot 2 and the count
    // becomes 2.
    list.tables[f]->slots[n + 1] = std::move(entry);
    CountEntry(list, f).size = n + 1;
}

}  // namespace

Counted<VarEntry> NewEntry(HeapTotals& heap, const VarName& name, uint8_t type, int32_t size) {
    Counted<VarEntry> entry(heap);
    entry->name = name;
    entry->type = type;
    entry->size = size;
    return entry;
}

// Checks nothing: the root table and the slot's entry must exist. SlotCount is the form that
// tolerates a missing table.
VarEntry& CountEntry(const VarList& list, int table) {
    return *list.tables[kRootTable]->slots[table];
}

// Leaves the folder count alone; the caller raises it. The size of 1 already counts the ".."
// entry.
void MakeFolderAt(HeapTotals& heap, VarList& list, int slot, const VarName& name) {
    list.tables[slot] = Counted<FolderTable>(heap);
    list.tables[kRootTable]->slots[slot] = NewEntry(heap, name, var_type::kFolder, 1);
    list.tables[slot]->slots[kParentSlot] = NewEntry(heap, MakeVarName(".."), var_type::kParent, 0);
}

int FolderCount(const VarList& list) {
    return list.tables[kRootTable] ? CountEntry(list, kRootTable).size : 0;
}

// Table 0 is valid and gives the folder count; a table out of range, or a list without a root
// table, gives 0, so loops over it do nothing.
int SlotCount(const VarList& list, int table) {
    const bool exists = list.tables[kRootTable] && table >= 0 && table <= FolderCount(list);
    return exists ? CountEntry(list, table).size : 0;
}

VarEntry* EntryAt(const VarList& list, int table, int slot) {
    // Slot 0 is refused as well, which keeps the root's counting entry from being taken for a
    // folder.
    if (slot < 1 || slot > SlotCount(list, table)) return nullptr;
    return list.tables[table]->slots[slot].get();
}

int FindEntry(const VarList& list, int table, const VarName& name) {
    return FindIn(list, table, 1, name);
}

int FindFolder(const VarList& list, const VarName& name) {
    return FindEntry(list, kRootTable, name);
}

int FindVariable(const VarList& list, int table, const VarName& name) {
    // Root entries are folders, so none counts as a variable; starting at slot 2 passes over "..".
    return table == kRootTable ? 0 : FindIn(list, table, kFirstVariableSlot, name);
}

bool ListHolds(const VarList& list, const VarName& folder, const VarName& name) {
    const int table = FindFolder(list, folder);
    return (table != 0 && FindVariable(list, table, name) != 0) ||
           std::find(list.unlisted.begin(), list.unlisted.end(), ListedName{folder, name}) !=
               list.unlisted.end();
}

bool HasRoomForFolder(const VarList& list, const VarName& name) {
    return list.tables[kRootTable] &&
           (FindFolder(list, name) != 0 || FolderCount(list) < kMaxFolders);
}

bool HasRoomForVariable(const VarList& list, const VarName& name) {
    // Folder 0 is the list of folders itself, where no variable can be stored.
    if (list.folder < 1 || list.folder > FolderCount(list)) return false;
    return FindVariable(list, list.folder, name) != 0 || SlotCount(list, list.folder) < kMaxFolderSlots;
}

void InitArchiveList(ListsContext& lists) {
    InitList(lists, lists.archive, {"no_name", 0, 2});
    // This only creates the folder; list.folder stays 0, so the archive starts at its list of
    // folders.
    InsertFolder(lists.devices.heap, lists.archive, MakeVarName("main"));
}

void InitCalcList(ListsContext& lists) {
    const CalcModel model = lists.config.calc_model.model.value_or(CalcModel::Ti92);
    InitList(lists, lists.calc, {Traits(model).title, 79, 57});
}

// Creating shifts the root entries and the tables by the same step, so each folder keeps its own
// count. With a and c present, b gets slot 2, c moves from 2 to 3 in both arrays, and the count
// goes from 2 to 3.
FolderInsert InsertFolder(HeapTotals& heap, VarList& list, const VarName& name) {
    if (!HasRoomForFolder(list, name)) return FolderInsert::Refused;
    if (const int found = FindFolder(list, name); found != 0) {
        list.folder = static_cast<uint8_t>(found);
        list.firstVisible = 1;
        return FolderInsert::Entered;
    }
    const int n = FolderCount(list);
    const int slot = InsertionSlot(list, kRootTable, 1, name);
    OpenSlot(*list.tables[kRootTable], slot, n);
    std::move_backward(list.tables.begin() + slot, list.tables.begin() + n + 1,
                       list.tables.begin() + n + 2);
    MakeFolderAt(heap, list, slot, name);
    ++CountEntry(list, kRootTable).size;
    return FolderInsert::Created;
}

bool EnterFolder(HeapTotals& heap, VarList& list, const VarName& name) {
    FolderInsert result = InsertFolder(heap, list, name);
    // The first call leaves a new folder closed; the second finds it by name and makes it current.
    if (result == FolderInsert::Created) result = InsertFolder(heap, list, name);
    return result == FolderInsert::Entered;
}

bool InsertVariable(HeapTotals& heap, VarList& list, VarEntry&& entry) {
    if (!HasRoomForVariable(list, entry.name)) return false;
    const int t = list.folder;
    const int n = SlotCount(list, t);
    const int slot = InsertionSlot(list, t, kFirstVariableSlot, entry.name);
    FolderTable& table = *list.tables[t];
    // Only a new name opens a slot and raises the count. A replacement reuses the existing slot,
    // so it also works in a full folder.
    if (slot > n || table.slots[slot]->name != entry.name) {
        OpenSlot(table, slot, n);
        table.slots[slot] = Counted<VarEntry>(heap);
        ++CountEntry(list, t).size;
    }
    *table.slots[slot] = std::move(entry);  // the replaced variable's block is released here
    // The moved entry brings its own mark along; a stored variable starts unmarked.
    table.slots[slot]->selected = false;
    return true;
}

void EmptyFolder(VarList& list, int folder) {
    FolderTable& table = *list.tables[folder];
    for (int slot = SlotCount(list, folder); slot >= kFirstVariableSlot; --slot) {
        table.slots[static_cast<size_t>(slot)].Reset();
    }
    // One slot stays in use, the ".." entry.
    CountEntry(list, folder).size = 1;
}

// Later folders change number: with three folders, removing 2 turns 3 into 2, both as table and as
// root entry. list.folder is not adjusted here.
void RemoveFolder(VarList& list, int folder) {
    const int count = FolderCount(list);
    list.tables[static_cast<size_t>(folder)]->slots[kParentSlot].Reset();
    CloseSlot(list.tables, folder, count);
    CloseSlot(list.tables[kRootTable]->slots, folder, count);
    --CountEntry(list, kRootTable).size;
}

void RemoveVariable(VarList& list, int folder, int slot) {
    // The count is read before the slots close and lowered only afterwards, so the last used slot
    // is included in the move.
    CloseSlot(list.tables[static_cast<size_t>(folder)]->slots, slot, SlotCount(list, folder));
    --CountEntry(list, folder).size;
}

// Lets go of the contents only; entries, names and counts stay, so the list can still be walked.
void FreeListData(VarList& list) {
    for (int t = 1; t <= FolderCount(list); ++t) {
        for (int slot = kFirstVariableSlot; slot <= SlotCount(list, t); ++slot) {
            EntryAt(list, t, slot)->data.Release();
        }
    }
}

// Downwards, so that each table's count, kept in the root table, is read before it goes.
void FreeListRecords(VarList& list) {
    // Table 0 goes last. A list without a root table counts 0 folders, so the loop runs once, for
    // table 0.
    for (int t = FolderCount(list); t >= 0; --t) list.tables[t].Reset();
    list.unlisted.clear();
}

ListingFit StoreListing(HeapTotals& heap, VarList& list, std::span<const DirectoryEntry> entries) {
    ListingState state;
    // Serves as the number of folders stored so far, so filling begins at root slot 1; that is why
    // the list must be freshly initialised.
    list.folder = 0;
    for (const DirectoryEntry& e : entries) {
        if (e.type == var_type::kFolder) {
            ListFolder(heap, list, state, e.name);
        } else {
            ListVariable(heap, list, state, e);
        }
    }
    // Without this the last stored folder would remain the current one.
    list.folder = 0;
    return state.cut ? ListingFit::Cut : ListingFit::Whole;
}

std::string ArchiveTitleOf(std::string_view file_name) {
    // The cut comes last, so the limit applies to the converted name and not to the file name's
    // own characters.
    return TiLowerCase(TiFromFileName(FileBaseName(file_name))).substr(0, kMaxTitleLength);
}

std::string Quoted(const VarName& name) {
    // The padding is trimmed before quoting, or it would end up inside the quotes.
    return Quoted(CalcText(TrimRight(NameText(name))));
}

}  // namespace kelmo
