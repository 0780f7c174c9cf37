// Hands what the terminal sent to the keyboard buffer and the mouse driver, as far as the user
// can have meant it for the page.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/terminal/graphics_output.h"
#include "platform/terminal/input_decoder.h"

namespace kelmo {

// The driver units under the middle of a terminal cell, for a page shown over `area`.
MouseReport DriverReport(const TerminalMouse& mouse, CellArea area);

// A button pressed where no page is shown (beside it, or anywhere while the too-small notice
// stands in its place) presses nothing until it is let go, and keys typed at the notice go
// nowhere: the user cannot see what they would act on. Releases and motion always reach the
// driver, clamped to the page, so that no button stays down.
class InputRouter {
  public:
    // `page` is where the page is shown; `page_shown` false while the notice hides it.
    void Deliver(Host& host, const std::vector<InputEvent>& events, CellArea page, bool page_shown);

  private:
    void DeliverMouse(Host& host, const TerminalMouse& mouse, CellArea page, bool page_shown);
    void DeliverWheel(Host& host, const TerminalWheel& wheel, CellArea page, bool page_shown);

    uint8_t delivered_ = 0;  // the buttons the driver was last given
    uint8_t ignored_ = 0;    // held since they were pressed beside the page
};

}  // namespace kelmo
