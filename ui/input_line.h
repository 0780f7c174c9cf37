// Asks for one short line of text in a small window centred on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/colour_text.h"

namespace kelmo {

struct UiContext;

// The field holds 20 cells, one of them for the cursor after the last character.
inline constexpr uint8_t kMaxInputLength = 19;

// The text as typed (no trimming, no case change), in the calculator's codes, when the user ends
// with Enter; the empty text on Esc, or when the window cannot be opened. A character the
// calculator has no code for is refused with a note on the status line. A max_length above 19
// is taken as 19.
std::string InputLine(UiContext& ui, ColourText title, std::string_view prompt, uint8_t max_length);

}  // namespace kelmo
