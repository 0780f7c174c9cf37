#include "lists/panel.h"

#include <algorithm>
#include <string>

#include "formats/packet_format.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "lists/lists_context.h"
#include "ui/screen.h"
#include "formats/ti_chars.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr char kUpArrow = '\x1E', kDownArrow = '\x1F', kTrack = '\xB1', kThumb = '\xDB';
constexpr int kStatusBlanks = 35;

struct Selection {
    int count = 0;
    int32_t bytes = 0;
};

int Visible(const VarList& list) {
    return list.bottomRow - list.topRow + 1;
}
bool InRootView(const VarList& list) {
    return list.folder == 0;
}
int ShownCount(const VarList& list) {
    return SlotCount(list, list.folder);
}

bool InListArea(const VarList& list, int x, int y) {
    return x >= list.listColumn && x < list.listColumn + list.listWidth && y >= list.topRow &&
           y <= list.bottomRow;
}

// The slot on row y of the list area; 0 when the row shows none.
int SlotOnRow(const VarList& list, int y) {
    const int slot = y + list.firstVisible - list.topRow;
    return slot <= ShownCount(list) ? slot : 0;
}

// The column before the type marks what the family's calculators keep archived ('*') or
// locked ('#'); it is blank for anything else, and so on every TI-92 line.
char AttributeMark(uint8_t attribute) noexcept {
    if (attribute == var_attribute::kArchived) return '*';
    if (attribute == var_attribute::kLocked) return '#';
    return ' ';
}

std::string EntryLine(const VarEntry& e) {
    const std::string name = NameText(e.name);
    std::string line = CalcText(e.type == var_type::kFolder ? TiUpperCase(name) : name);
    line += ' ';
    line += AttributeMark(e.attribute);
    line += PanelTypeName(e.type);
    line += ' ';
    if (e.type == var_type::kFolder) {
        line += NumStr(6, e.size - 1);
    } else if (e.type == var_type::kParent) {
        line += std::string(6, ' ');
    } else {
        line += ByteCountIn(6, e.size);
    }
    return line;
}

// Every variable of folder k, whatever its own mark.
Selection FolderContents(const VarList& list, int k) {
    Selection s;
    for (int slot = 2; slot <= SlotCount(list, k); ++slot) {
        ++s.count;
        s.bytes += EntryAt(list, k, slot)->size;
    }
    return s;
}

// What the entry of a slot of the shown table adds to the selection when it is marked.
Selection Weight(const VarList& list, int slot) {
    if (InRootView(list)) return FolderContents(list, slot);
    return slot > 1 ? Selection{1, EntryAt(list, list.folder, slot)->size} : Selection{};
}

void Recount(VarList& list) {
    Selection total;
    for (int slot = 1; slot <= ShownCount(list); ++slot) {
        if (!EntryAt(list, list.folder, slot)->selected) continue;
        const Selection w = Weight(list, slot);
        total.count += w.count;
        total.bytes += w.bytes;
    }
    list.selectedCount = static_cast<uint16_t>(total.count);
    list.selectedBytes = total.bytes;
}

void DrawScrollBar(UiContext& ui, const VarList& list) {
    std::string bar = ColourCode(attr::kScrollBar) + kUpArrow;
    WriteColourText(ui, list.scrollColumn, list.topRow, bar);
    for (int row = list.topRow + 1; row < list.bottomRow; ++row) {
        WriteColourText(ui, list.scrollColumn, row, ColourCode(attr::kScrollBar) + kTrack);
    }
    WriteColourText(ui, list.scrollColumn, list.bottomRow,
                    ColourCode(attr::kScrollBar) + kDownArrow);
}

// The thumb's first row. Where the view cannot have moved (the table fits in the panel) the
// formula would divide by zero or less: the thumb stays at the top of the track.
int ThumbStart(const VarList& list, int track, int length) {
    const int count = ShownCount(list), visible = Visible(list);
    if (list.firstVisible == 1 || count <= visible) return list.topRow + 1;
    const int start =
        list.topRow + 2 + (list.firstVisible - 1) * (track - 1 - length) / (count - visible);
    return std::min(start, list.bottomRow - length);
}

void DrawThumb(UiContext& ui, const VarList& list) {
    const int count = ShownCount(list);
    if (count == 0) return;
    const int track = list.bottomRow - list.topRow - 1;
    const int length = std::min(track * Visible(list) / count, track);
    const int start = ThumbStart(list, track, length);
    for (int row = start; row < start + length; ++row)
        WriteColourText(ui, list.scrollColumn, row, std::string(1, kThumb));
}

void DrawTitle(UiContext& ui, const VarList& list) {
    std::string text = CalcText(list.title) + ":\\";
    if (!InRootView(list)) text += CalcText(TiUpperCase(NameText(EntryAt(list, 0, list.folder)->name)));
    const int y = list.topRow - 1;
    // The whole width of the line is blanked: a folder view's title reaches past 16 cells, and
    // what it leaves there would stay on the title row after going back to the folders.
    WriteColourText(ui, list.listColumn, y,
                    ColourCode(attr::kPanelTitle) + std::string(list.listWidth, ' '));
    const int offset = std::max(0, (list.listWidth - static_cast<int>(ByteLength(text))) / 2);
    WriteColourText(ui, list.listColumn + offset, y, text);
}

int LastVisibleSlot(const VarList& list) {
    return std::min(list.firstVisible + Visible(list) - 1, ShownCount(list));
}

// The cursor line's colours: the line's own, inverted, so that it reads on a selected line too.
uint8_t CursorColour(uint8_t colour) {
    return static_cast<uint8_t>((colour << 4) | (colour >> 4));
}

void DrawLine(UiContext& ui, const VarList& list, int y) {
    const int slot = list.firstVisible + y - list.topRow;
    const VarEntry* entry = EntryAt(list, list.folder, slot);
    DrawEntry(ui, list.listColumn, y, entry);
    if (entry == nullptr || !list.cursor_shown || slot != list.cursor) return;
    const uint8_t colour = entry->selected ? attr::kSelected : attr::kWindow;
    WriteColourText(ui, list.listColumn, y, ColourCode(CursorColour(colour)) + EntryLine(*entry));
}

// A cursor that the table or the view left behind comes back onto a line shown.
void KeepCursorOnView(VarList& list) {
    const int last = LastVisibleSlot(list);
    list.cursor = static_cast<uint16_t>(std::clamp<int>(list.cursor, list.firstVisible,
                                                        std::max<int>(last, list.firstVisible)));
}

void Adjust(VarList& list, const Selection& by, bool add) {
    const int sign = add ? 1 : -1;
    list.selectedCount = static_cast<uint16_t>(list.selectedCount + sign * by.count);
    list.selectedBytes += sign * by.bytes;
}

void FlipLine(UiContext& ui, VarList& list, int slot, int y) {
    VarEntry& e = *EntryAt(list, list.folder, slot);
    HideMouse(ui);
    e.selected = !e.selected;
    DrawLine(ui, list, y);
    Adjust(list, Weight(list, slot), e.selected);
    DrawPanelStatus(ui, list);
    ShowMouse(ui);
}

// The pointer entered row y with the button down: its line flips, unless it is ".." or no line.
void EnterLine(UiContext& ui, VarList& list, int y) {
    const int slot = SlotOnRow(list, y);
    if (slot == 0 || EntryAt(list, list.folder, slot)->type == var_type::kParent) return;
    FlipLine(ui, list, slot, y);
}

// Follows every reported move of the pointer while the button stays down, from row y: each line
// from the one left to the one reached is entered in turn, however far one move went. Until
// the button is let go (true) or the pointer leaves the list area (false).
bool FollowDrag(UiContext& ui, VarList& list, int y) {
    for (;;) {
        const std::optional<MouseCell> cell = NextMotionCell(ui);
        if (!cell) {
            if (GetMouseButtons(ui) == mouse_button::kNone) return true;
            continue;
        }
        if (!InListArea(list, cell->column, cell->row)) return false;
        while (y != cell->row) {
            y += cell->row > y ? 1 : -1;
            EnterLine(ui, list, y);
        }
    }
}

bool StepViewUp(VarList& list) {
    if (list.firstVisible < 2) return false;
    --list.firstVisible;
    return true;
}

bool StepViewDown(VarList& list) {
    if (list.firstVisible + (list.bottomRow - list.topRow) >= ShownCount(list)) return false;
    ++list.firstVisible;
    return true;
}

void ScrollStep(ListsContext& lists, VarList& list) {
    DrawPanel(lists, list, PanelPart::ListOnly);
    Delay(lists, lists.panel_scroll_armed ? kFirstScrollTicks : kRepeatScrollTicks);
    lists.panel_scroll_armed = false;
}

void ShowTable(UiContext& ui, VarList& list, int folder) {
    list.folder = static_cast<uint8_t>(folder);
    list.firstVisible = 1;
    list.cursor = 1;
    DrawPanel(ui, list, PanelPart::WithStatus);
}

}  // namespace

void DrawEntry(UiContext& ui, int x, int y, const VarEntry* entry) {
    if (entry == nullptr) {
        WriteColourText(ui, x, y, ColourCode(attr::kWindow) + std::string(21, ' '));
        return;
    }
    const uint8_t colour = entry->selected ? attr::kSelected : attr::kWindow;
    WriteColourText(ui, x, y, ColourCode(colour) + EntryLine(*entry));
}

void DrawPanel(UiContext& ui, VarList& list, PanelPart part) {
    HideMouse(ui);
    KeepCursorOnView(list);
    for (int row = list.topRow; row <= list.bottomRow; ++row) DrawLine(ui, list, row);
    DrawScrollBar(ui, list);
    DrawThumb(ui, list);
    DrawTitle(ui, list);
    Recount(list);
    if (part == PanelPart::WithStatus) DrawPanelStatus(ui, list);
    ShowMouse(ui);
}

void DrawPanelStatus(UiContext& ui, const VarList& list) {
    const int x = list.listColumn - 1, y = list.bottomRow + 1;
    WriteColourText(ui, x, y, std::string(kStatusBlanks, ' '));
    std::string text = NumStr(3, list.selectedCount) + " file";
    if (list.selectedCount > 1) text += 's';
    text += ' ' + NumStr(6, list.selectedBytes) + " byte";
    if (list.selectedBytes > 1) text += 's';
    WriteColourText(ui, x, y, text);
}

void PanelClick(ListsContext& lists, VarList& list, int x, int y) {
    if (x >= list.scrollColumn - 1 && x <= list.scrollColumn + 1) {
        if (y >= list.topRow && y <= list.topRow + 2) ScrollPanelUp(lists, list);
        if (y >= list.bottomRow - 2 && y <= list.bottomRow) ScrollPanelDown(lists, list);
    }
    if (!InListArea(list, x, y)) return;
    EnterLine(lists, list, y);
    if (FollowDrag(lists, list, y)) lists.panel_scroll_armed = true;
}

void PanelOpen(UiContext& ui, VarList& list, int x, int y) {
    if (!InListArea(list, x, y)) return;
    const int slot = SlotOnRow(list, y);
    if (slot == 0) return;
    // The double click's first press flipped the folder's mark; opening it gives the mark back.
    if (InRootView(list)) EntryAt(list, 0, slot)->selected = !EntryAt(list, 0, slot)->selected;
    OpenSlot(ui, list, slot);
}

void OpenSlot(UiContext& ui, VarList& list, int slot) {
    if (slot < 1 || slot > ShownCount(list)) return;
    if (InRootView(list)) {
        ShowTable(ui, list, slot);
    } else if (slot == kParentSlot) {
        ShowTable(ui, list, kRootTable);
    }
}

bool ScrollPanelUp(ListsContext& lists, VarList& list) {
    if (!StepViewUp(list)) return false;
    ScrollStep(lists, list);
    return true;
}

bool ScrollPanelDown(ListsContext& lists, VarList& list) {
    if (!StepViewDown(list)) return false;
    ScrollStep(lists, list);
    return true;
}

void ScrollPanelBy(UiContext& ui, VarList& list, int lines) {
    bool moved = false;
    for (int i = 0; i < lines; ++i) moved = StepViewDown(list) || moved;
    for (int i = 0; i > lines; --i) moved = StepViewUp(list) || moved;
    if (moved) DrawPanel(ui, list, PanelPart::ListOnly);
}

VarList& FocusedList(ListsContext& lists) {
    return lists.focus == ListsContext::Focus::Archive ? lists.archive : lists.calc;
}

void FocusPanel(ListsContext& lists, ListsContext::Focus focus) {
    VarList& before = FocusedList(lists);
    lists.focus = focus;
    VarList& after = FocusedList(lists);
    if (&before != &after && before.cursor_shown) {
        before.cursor_shown = false;
        DrawPanel(lists, before, PanelPart::ListOnly);
    }
    ShowCursorLine(lists, after);
}

void ShowCursorLine(UiContext& ui, VarList& list) {
    if (list.cursor_shown) return;
    list.cursor_shown = true;
    DrawPanel(ui, list, PanelPart::ListOnly);
}

void MoveCursor(UiContext& ui, VarList& list, ListMove move) {
    const int page = Visible(list);
    list.cursor = static_cast<uint16_t>(MovedIndex(list.cursor, move, page, ShownCount(list)));
    list.firstVisible =
        static_cast<uint16_t>(FirstVisibleShowing(list.cursor, list.firstVisible, page));
    DrawPanel(ui, list, PanelPart::ListOnly);
}

void FlipCursorLine(UiContext& ui, VarList& list) {
    if (list.cursor > ShownCount(list)) return;
    EnterLine(ui, list, list.topRow + list.cursor - list.firstVisible);
}

void FocusPanelAt(ListsContext& lists, int x, int y) {
    const bool on_archive = InListArea(lists.archive, x, y);
    if (!on_archive && !InListArea(lists.calc, x, y)) return;
    VarList& pressed = on_archive ? lists.archive : lists.calc;
    const int slot = SlotOnRow(pressed, y);
    if (slot != 0) pressed.cursor = static_cast<uint16_t>(slot);
    const auto focus = on_archive ? ListsContext::Focus::Archive : ListsContext::Focus::Calc;
    if (!lists.archive.cursor_shown && !lists.calc.cursor_shown) {
        lists.focus = focus;  // the mouse user's screen: nothing drawn
        return;
    }
    FocusPanel(lists, focus);
    DrawPanel(lists, pressed, PanelPart::ListOnly);
}

VarList* PanelUnder(ListsContext& lists, int x, int y) {
    for (VarList* list : {&lists.archive, &lists.calc}) {
        const int left = std::min<int>(list->listColumn, list->scrollColumn);
        const int right = std::max<int>(list->listColumn + list->listWidth - 1, list->scrollColumn);
        if (x >= left && x <= right && y >= list->topRow - 1 && y <= list->bottomRow + 1)
            return list;
    }
    return nullptr;
}

void SelectAll(UiContext& ui, VarList& list, Mark mark) {
    for (int slot = InRootView(list) ? 1 : 2; slot <= ShownCount(list); ++slot) {
        EntryAt(list, list.folder, slot)->selected = mark == Mark::On;
    }
    DrawPanel(ui, list, PanelPart::WithStatus);
}

}  // namespace kelmo
