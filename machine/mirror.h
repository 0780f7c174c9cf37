// The idle screen mirror: a while after the main screen was last drawn in full, the whole text
// screen is shown mirrored left to right for three seconds.
#pragma once

#include <cstdint>

namespace kelmo {

struct Machine;

inline constexpr uint16_t kMirrorTicks = 300;

// Swaps every row's cells end for end, shows the pointer for the three seconds, hides it again.
// The screen stays mirrored until the caller draws it anew.
void MirrorScreen(Machine& m);
// Sets the idle countdown to JOKE_RANGE plus a random 0 .. JOKE_RANGE - 1 (0 when JOKE_RANGE is 0).
void ArmIdleCountdown(Machine& m);

}  // namespace kelmo
