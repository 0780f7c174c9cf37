// ProgressBar: the right half of the status row, filled in as the data bytes of a packet pass.
#pragma once

#include <cstdint>

namespace kelmo {

struct UiContext;

inline constexpr int kProgressColumn = 40, kProgressWidth = 40;

void DrawProgressTrack(UiContext& ui);
// Byte `index` (from 0) of `total` has passed.
void AdvanceProgressBar(UiContext& ui, uint32_t index, uint32_t total);
// Blanks the bar, its attribute kept.
void ClearProgressBar(UiContext& ui);

}  // namespace kelmo
