// The link layer's state on top of the lists: the cable with its LinkError, and whether the
// calculator panel holds a complete listing.
#pragma once

#include "link/cable.h"
#include "lists/lists_context.h"

namespace kelmo {

struct LinkContext : ListsContext {
    using ListsContext::ListsContext;
    Cable cable;
    // CalcDirValid: the calculator panel holds a complete directory listing.
    bool calc_dir_valid = false;
};

}  // namespace kelmo
