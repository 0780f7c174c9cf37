/*
 * Passes status text to the watcher, or drops it when no callback is set.
 */
#include "link/link.h"

namespace kelmo {

void ReportStatus(Link link, std::string_view text) {
    if (link.events.status) link.events.status(text);
}

}  // namespace kelmo
