// One link to the calculator as an exchange sees it: the machine it runs on (host, settings,
// heap), the cable on the selected port, and the seam through which it tells whoever watches
// what it is doing. The link draws nothing: the program fills the seam in with its status line
// and progress bar, a test or a command line with whatever suits them, or leaves it empty.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "link/cable.h"

namespace kelmo {

struct Machine;

struct LinkEvents {
    // What the link does now, for the user ("Searching TI92... Pass 1/2"); "" clears it.
    std::function<void(std::string_view text)> status;
    // The data bytes of one packet: they begin, byte `index` (from 0) of `total` has passed,
    // and they end, however the packet ends.
    std::function<void(uint32_t total)> progress_begin;
    std::function<void(uint32_t index, uint32_t total)> progress_byte;
    std::function<void()> progress_end;
};
inline const LinkEvents kUnwatchedLink{};

struct Link {
    Machine& machine;
    Cable& cable;
    const LinkEvents& events = kUnwatchedLink;
};

// Tells the watcher what the link does now.
void ReportStatus(Link link, std::string_view text);

}  // namespace kelmo
