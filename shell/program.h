// One running program: every piece of state the system keeps, owned by one value, so that each
// test builds a fresh program of its own.
#pragma once

#include "link/link_context.h"

namespace kelmo {

inline constexpr const char* kTitleLine = "Kelmo! v1.1   01/31/98";
inline constexpr const char* kCreditLine =
    "Linux edition: a link program for the TI-92, free software from its own authors.";

struct Program : LinkContext {
    using LinkContext::LinkContext;
};

}  // namespace kelmo
