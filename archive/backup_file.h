// Backup files: a backup fetched from the calculator and written as a ".92b" file (the Save
// command's Backup way), and a ".92b" file sent back to the calculator (a Load of one). The
// models that keep no backup image (all but the TI-92) are backed up as group files of every
// variable marked as a backup, which a Load sends back. The archive is involved in none.
#pragma once

#include <string_view>

#include "archive/backup.h"
#include "formats/ti_file.h"

namespace kelmo {

struct ArchiveContext;

// The name comes from the browser's `browsed` (its base name, taken once) or from the
// " Save backup file " line input; an existing file is replaced only when the user says so.
// The fetched blocks are held until the file is on disk; a failure writes nothing and says why.
// A model without a backup image gives a group file of the model's extension ("back.89g", and
// "back-2.89g", ... for more than 255 entries), every variable fetched before any is written.
void SaveBackupFile(ArchiveContext& p, std::string_view browsed);

// Reads the backup file `name` and, when it holds a whole backup and the user says Yes to the
// " Send backup " question (the file, its ROM version and size), sends it to the calculator
// found by the calculator search; true when the backup went out whole. Every failure is shown;
// nothing is sent on No, nor from a file that cannot be read whole, holds no backup bytes or
// more than 255 blocks, or fails its checksum.
bool SendBackupFile(ArchiveContext& p, std::string_view name);

// Sends the backup group `file` (read from `name`) back when the user says Yes to the
// " Send backup " question (the file, its variables and bytes): each variable replaces the one
// of its name, in the memory it was kept in. Nothing is sent on No, nor from a damaged file, nor
// to a calculator whose model the file does not fit. True when something went out, so that the
// calculator's panel is to be read again.
bool SendGroupBackupFile(ArchiveContext& p, std::string_view name, const TiFileContents& file);

}  // namespace kelmo
