// The archive layer's state on top of the link: what the archive commands mark about the
// archive as a whole.
#pragma once

#include "archive/link_context.h"
#include "browser/file_browser.h"

namespace kelmo {

struct Flags {
    bool archive_saved = true;  // ArchiveSaved: nothing in the archive would be lost on exit
};

struct ArchiveContext : LinkContext {
    using LinkContext::LinkContext;
    Flags flags;
    BrowserState browser;  // the file browser's folder, mask and position between openings
};

}  // namespace kelmo
