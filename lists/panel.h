// A panel shows one list on the main screen: the list of folders or the contents of one folder,
// a line per entry, with a scroll bar, a title above and a selection summary below.
#pragma once

#include "lists/var_list.h"

namespace kelmo {

struct UiContext;
struct ListsContext;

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
bool ScrollPanelUp(ListsContext& lists, VarList& list);
bool ScrollPanelDown(ListsContext& lists, VarList& list);
enum class Mark : uint8_t { Off, On };
// Every entry of the view but ".." gets the mark.
void SelectAll(UiContext& ui, VarList& list, Mark mark);

}  // namespace kelmo
