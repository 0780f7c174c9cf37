// Backup files: a backup fetched from the calculator and written as a ".92b" file (the Save
// command's Backup way), and a ".92b" file sent back to the calculator (a Load of one). The
// archive is involved in neither.
#pragma once

#include <string_view>

#include "archive/backup.h"

namespace kelmo {

struct ArchiveContext;

// The name comes from the browser's `browsed` (its base name, taken once) or from the
// " Save backup file " line input; an existing file is replaced only when the user says so.
// The fetched blocks are held until the file is on disk; a failure writes nothing and says why.
void SaveBackupFile(ArchiveContext& p, std::string_view browsed);

// Reads the backup file `name` and, when it holds a whole backup and the user says Yes to the
// " Send backup " question (the file, its ROM version and size), sends it to the calculator
// found by the calculator search; true when the backup went out whole. Every failure is shown;
// nothing is sent on No, nor from a file that cannot be read whole, holds no backup bytes or
// more than 255 blocks, or fails its checksum.
bool SendBackupFile(ArchiveContext& p, std::string_view name);

}  // namespace kelmo
