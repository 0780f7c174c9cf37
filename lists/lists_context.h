// The lists layer's state on top of the UI: the two lists and the scroll arming of the panels.
#pragma once

#include "lists/var_list.h"
#include "ui/ui_context.h"

namespace kelmo {

struct ListsContext : UiContext {
    using UiContext::UiContext;
    VarList archive;  // ArchivePanel, on the left
    VarList calc;     // CalcPanel, on the right
    // PanelScrollArmed: the next scroll step waits 40 ticks instead of 6.
    bool panel_scroll_armed = true;
    // The panel the keys act on. Its cursor line shows from the first key that moves it on.
    enum class Focus : uint8_t { Archive, Calc } focus = Focus::Archive;
};

}  // namespace kelmo
