// The two commands that edit the archive in memory: delete the selected entries of the table the
// archive panel shows, and give them new names. Neither touches the calculator.
#pragma once

namespace kelmo {

struct ArchiveContext;

// At the list of folders: every selected folder with all its variables ("main" is only
// emptied). Inside a folder: its selected variables. Asks first; nothing selected asks nothing.
void DeleteSelected(ArchiveContext& p);
// Asks a new name for each selected entry of the shown table ("main" and ".." aside), then sorts
// the table again.
void RenameSelected(ArchiveContext& p);

}  // namespace kelmo
