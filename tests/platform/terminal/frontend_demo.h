// A trial of the terminal front end for its end-to-end tests: a page of boxes, glyphs and
// colours that shows the key codes and mouse reports as they come.
#pragma once

namespace kelmo {

struct Program;

// Runs until F10 or Esc.
void RunFrontendDemo(Program& p);

}  // namespace kelmo
