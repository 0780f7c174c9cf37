// The link on top of the lists: the cable with its LinkError, the seam through which the link
// reports (filled in by the shell), and whether the calculator panel holds a complete listing.
// Here too what every command around a link exchange does: the search with its error shown,
// and a link error shown on the status line.
#pragma once

#include <string_view>

#include "link/cable.h"
#include "link/link.h"
#include "lists/lists_context.h"

namespace kelmo {

struct LinkContext : ListsContext {
    using ListsContext::ListsContext;
    Cable cable;
    LinkEvents link_events;
    // CalcDirValid: the calculator panel holds a complete directory listing.
    bool calc_dir_valid = false;

    // The link layer's view: a command hands its context wherever an exchange takes a Link.
    operator Link() noexcept { return {*this, cable, link_events}; }
};

// Resets the lines, shows "Error : " and the message on the status line, and waits for a click
// or a key (a waiting key, such as the ESC that ended a cable wait, is thrown away first).
void ShowLinkError(LinkContext& link, std::string_view message);

// The calculator search; a failed search has shown its error.
bool FindCalculator(LinkContext& link);

}  // namespace kelmo
