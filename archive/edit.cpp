/*
 * Deletes or renames the selected entries of the table the archive panel shows, where list.folder
 * 0 means the list of folders and another number a folder's own table. Both commands walk the
 * table by slot and clear archive_saved as soon as an entry changes. Deletion asks once for the
 * whole selection, renaming asks for each entry in turn. The sort after a rename waits until the
 * walk is over, because moving entries under the slot counter could skip one or ask for it twice.
 */
#include "archive/edit.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "archive/archive_context.h"
#include "lists/panel.h"
#include "ui/buttons.h"
#include "ui/input_line.h"
#include "ui/screen.h"
#include "formats/ti_chars.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr ColourText kWarningTitle = " Warning "_ct;
constexpr ColourText kRenameTitle = " Rename "_ct;

const VarName kMainFolder = MakeVarName("main");

bool AtFolderList(const VarList& list) {
    return list.folder == 0;
}

bool AnySelectedInShownTable(const VarList& list) {
    for (int slot = SlotCount(list, list.folder); slot >= 1; --slot) {
        if (EntryAt(list, list.folder, slot)->selected) return true;
    }
    return false;
}

bool DeletionConfirmed(UiContext& ui, const VarList& list) {
    const ColourText question = AtFolderList(list)
                                    ? "Delete all selected directories and their content ?"_ct
                                    : "Delete all selected variables ?"_ct;
    return MessageBox(ui, kWarningTitle, question, YesNoBar) == 1;
}

void DeleteSelectedFolders(ArchiveContext& p) {
    VarList& list = p.archive;
    // The slot advances only past a folder that stays, since a removal brings the next one into
    // the same slot: with 2 and 3 selected, the old 3 is met at 2.
    for (int slot = 1; slot <= FolderCount(list);) {
        VarEntry& folder = *EntryAt(list, kRootTable, slot);
        if (!folder.selected) {
            ++slot;
            continue;
        }
        EmptyFolder(list, slot);
        p.flags.archive_saved = false;
        // "main" outlives the deletion with an emptied table, so its mark is cleared by hand;
        // another folder's mark goes with its entry.
        if (folder.name == kMainFolder) {
            folder.selected = false;
            ++slot;
        } else {
            RemoveFolder(list, slot);
        }
    }
}

void DeleteSelectedVariables(ArchiveContext& p) {
    VarList& list = p.archive;
    const int folder = list.folder;
    for (int slot = kFirstVariableSlot; slot <= SlotCount(list, folder);) {
        if (!EntryAt(list, folder, slot)->selected) {
            ++slot;
            continue;
        }
        RemoveVariable(list, folder, slot);
        p.flags.archive_saved = false;
    }
}

// Nothing left but an empty "main": there is nothing to lose any more.
void MarkEmptyArchiveSaved(ArchiveContext& p) {
    // A count of 1 inside a folder is its ".." entry alone.
    if (FolderCount(p.archive) == 1 && SlotCount(p.archive, 1) == 1) {
        p.flags.archive_saved = true;
        p.archive.title = "no_name";
    }
}

bool Renamable(const VarList& list, int slot, const VarEntry& entry) {
    if (!entry.selected) return false;
    // Among the folders "main" is held back by name, inside a folder ".." by its slot; a variable
    // called "main" can still be renamed.
    return AtFolderList(list) ? entry.name != kMainFolder : slot != kParentSlot;
}

// A backslash would split the folder from the name in a full name; a slash is no file name.
bool HoldsPathSeparator(const std::string& name) {
    return name.find_first_of("\\/") != std::string::npos;
}

void ClearRenameNote(ArchiveContext& p) {
    WriteStatusLine(p, kStatusRow, "");
    DrawPanelStatus(p, p.archive);
    DrawPanelStatus(p, p.calc);
}

// The new name, lower case and blank-padded; none on an empty answer or Esc.
std::optional<VarName> AskNewName(ArchiveContext& p, const VarEntry& entry) {
    const std::string prompt = "New name for " + Quoted(entry.name) + " : ";
    bool noted = false;
    for (;;) {
        const std::string typed =
            TrimRight(TiLowerCase(InputLine(p, kRenameTitle, prompt, kNameLength)));
        if (typed.empty()) break;
        if (HoldsPathSeparator(typed)) {
            WriteStatusLine(p, kStatusRow, "A name cannot hold \"\\\" or \"/\"");
            noted = true;
            continue;
        }
        const VarName name = MakeVarName(typed);
        // A name already in the table, the entry's own included, brings the question back without
        // a note.
        if (FindEntry(p.archive, p.archive.folder, name) != 0) continue;
        if (noted) ClearRenameNote(p);
        return name;
    }
    if (noted) ClearRenameNote(p);
    return std::nullopt;
}

// In passes from the first slot, each entry changes places with a predecessor whose name is
// greater; at the list of folders each folder's table moves with its entry.
void SortShownTable(VarList& list, int count) {
    const int first = AtFolderList(list) ? 1 : kFirstVariableSlot;
    // The reference outlasts the table swaps below: they start at table 1 and leave table 0, whose
    // slots are then being sorted, in place.
    auto& slots = list.tables[list.folder]->slots;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int slot = first + 1; slot <= count; ++slot) {
            // Equal names must stay put, or the passes would never end. The names b, c, a become
            // b, a, c, then a, b, c, and a third pass without a swap ends the loop.
            if (!(slots[size_t(slot)]->name < slots[size_t(slot - 1)]->name)) continue;
            std::swap(slots[size_t(slot)], slots[size_t(slot - 1)]);
            if (AtFolderList(list))
                std::swap(list.tables[size_t(slot)], list.tables[size_t(slot - 1)]);
            swapped = true;
        }
    }
}

}  // namespace

void DeleteSelected(ArchiveContext& p) {
    VarList& list = p.archive;
    if (!AnySelectedInShownTable(list) || !DeletionConfirmed(p, list)) return;
    if (AtFolderList(list)) {
        DeleteSelectedFolders(p);
    } else {
        DeleteSelectedVariables(p);
    }
    MarkEmptyArchiveSaved(p);
    // The old first line could lie beyond the end of the shortened table.
    list.firstVisible = 1;
    DrawPanel(p, list, PanelPart::WithStatus);
}

void RenameSelected(ArchiveContext& p) {
    VarList& list = p.archive;
    const int count = SlotCount(list, list.folder);
    bool renamed = false;
    for (int slot = 1; slot <= count; ++slot) {
        VarEntry& entry = *EntryAt(list, list.folder, slot);
        if (!Renamable(list, slot, entry)) continue;
        const std::optional<VarName> name = AskNewName(p, entry);
        // Esc or an empty answer passes over this entry only; the selected ones after it are still
        // asked about.
        if (!name) continue;
        entry.name = *name;
        p.flags.archive_saved = false;
        if (p.config.auto_deselect) entry.selected = false;
        DrawPanel(p, list, PanelPart::WithStatus);
        renamed = true;
    }
    if (!renamed) return;
    SortShownTable(list, count);
    DrawPanel(p, list, PanelPart::WithStatus);
}

}  // namespace kelmo
