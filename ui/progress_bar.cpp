/*
 * Draws a progress bar on the status row straight from the byte index, with no state of its own.
 * The track must be drawn first, since the filled cells take over its attribute.
 */
#include "ui/progress_bar.h"

#include <string>

#include "machine/mouse.h"
#include "ui/screen.h"
#include "ui/ui_context.h"

namespace kelmo {
namespace {

constexpr char kBarTrack = '\xB1', kBarFilled = '\xDB';
constexpr uint8_t kBarAttribute = 0x7F;

void WriteBar(UiContext& ui, int column, const std::string& text) {
    HideMouse(ui);
    WriteColourText(ui, column, kStatusRow, text);
    ShowMouse(ui);
}

// Rounds down. The total must not be 0, and the 32-bit product wraps once index passes
// 107,374,182.
uint32_t FilledCells(uint32_t index, uint32_t total) {
    return kProgressWidth * index / total;
}

}  // namespace

void DrawProgressTrack(UiContext& ui) {
    WriteBar(ui, kProgressColumn, ColourCode(kBarAttribute) + std::string(kProgressWidth, kBarTrack));
}

// The cells from the last one drawn up to the new end, both included.
void AdvanceProgressBar(UiContext& ui, uint32_t index, uint32_t total) {
    if (index == 0) return;
    // With a total of 100, index 50 moves the end from 19 to 20, so two cells are written from
    // column 59.
    const uint32_t drawn = FilledCells(index - 1, total), now = FilledCells(index, total);
    if (now <= drawn) return;
    WriteBar(ui, kProgressColumn + static_cast<int>(drawn), std::string(now - drawn + 1, kBarFilled));
}

void ClearProgressBar(UiContext& ui) {
    WriteBar(ui, kProgressColumn, std::string(kProgressWidth, ' '));
}

}  // namespace kelmo
