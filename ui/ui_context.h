// The UI layer's state on top of the machine: the window stack. The cursor and the page
// themselves are the host's.
#pragma once

#include "machine/machine.h"
#include "ui/screen.h"

namespace kelmo {

struct UiContext : Machine {
    using Machine::Machine;
    Screen screen;
};

}  // namespace kelmo
