// What the program leaves on the terminal's normal screen when it ends.
#pragma once

namespace kelmo {

struct Program;

// The title and credit lines on the console, then the heap warning when the totals disagree.
// Called once the full-screen page is gone, so that the user can read them.
void PrintExitLines(Program& p);

}  // namespace kelmo
