// A message on the status line that the user reads before the program goes on.
#pragma once

#include <string_view>

namespace kelmo {

struct ListsContext;

// Shows the text on the status line and waits for a click or a key; the status line then goes
// back to the panels' summaries.
void ShowStatusMessage(ListsContext& lists, std::string_view text);

}  // namespace kelmo
