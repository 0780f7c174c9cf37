// A message on the status line that the user reads before the program goes on.
#pragma once

#include <string_view>

namespace kelmo {

struct ListsContext;
struct Machine;

// Polls until no mouse button is down.
void WaitForButtonsUp(Machine& m);

// Shows the text on the status line and waits for a click or a key; the status line then goes
// back to the panels' summaries.
void ShowStatusMessage(ListsContext& lists, std::string_view text);

}  // namespace kelmo
