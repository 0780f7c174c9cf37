// A panel shows one list on the main screen: the list of folders or the contents of one folder,
// a line per entry, with a scroll bar, a title above and a selection summary below.
#pragma once

#include "lists/lists_context.h"
#include "lists/var_list.h"
#include "ui/list_moves.h"

namespace kelmo {


inline constexpr uint16_t kFirstScrollTicks = 40;
inline constexpr uint16_t kRepeatScrollTicks = 6;

void DrawEntry(UiContext& ui, int x, int y, const VarEntry* entry);
// Whether DrawPanel draws the selection summary below the list too.
enum class PanelPart : uint8_t { ListOnly, WithStatus };
void DrawPanel(UiContext& ui, VarList& list, PanelPart part);
void DrawPanelStatus(UiContext& ui, const VarList& list);
// A left press at (x, y): scrolls on the arrows, flips the mark of the line pressed, and follows
// the pointer while the button stays down inside the list, flipping every line it enters.
void PanelClick(ListsContext& lists, VarList& list, int x, int y);
// A left double click at (x, y): enters a folder, or goes back to the folders from "..".
void PanelOpen(UiContext& ui, VarList& list, int x, int y);
// What a double click on the slot's line of the shown table opens (Enter on the cursor line).
void OpenSlot(UiContext& ui, VarList& list, int slot);
bool ScrollPanelUp(ListsContext& lists, VarList& list);
bool ScrollPanelDown(ListsContext& lists, VarList& list);
// Moves the view by `lines` (down when positive) as far as the table allows, without the
// arrows' delays (the mouse wheel).
void ScrollPanelBy(UiContext& ui, VarList& list, int lines);
// The panel whose lines, scroll bar, title or summary are at (x, y); none elsewhere.
VarList* PanelUnder(ListsContext& lists, int x, int y);

// The keyboard's side of the panels. Until the first key that moves it, no cursor line shows,
// so that the screen is the mouse user's.
VarList& FocusedList(ListsContext& lists);
// The focus goes to the other panel with the cursor line; the one it leaves shows none.
void FocusPanel(ListsContext& lists, ListsContext::Focus focus);
void ShowCursorLine(UiContext& ui, VarList& list);
// Moves the cursor line, scrolling the view so that it stays shown.
void MoveCursor(UiContext& ui, VarList& list, ListMove move);
// The cursor line's mark flips as a press on it flips it.
void FlipCursorLine(UiContext& ui, VarList& list);
// A press at (x, y) on a panel's list: the focus and the cursor go there.
void FocusPanelAt(ListsContext& lists, int x, int y);
enum class Mark : uint8_t { Off, On };
// Every entry of the view but ".." gets the mark.
void SelectAll(UiContext& ui, VarList& list, Mark mark);

}  // namespace kelmo
