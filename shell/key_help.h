// F1 on the main screen: a window listing the keys, closed by any key or click.
#pragma once

namespace kelmo {

struct Program;

void ShowKeyHelp(Program& p);

}  // namespace kelmo
