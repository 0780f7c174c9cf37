// The Load command: a calculator file chosen in the file browser replaces the archive (Load) or
// joins it (Merge); a backup file goes to the calculator instead, and a text file to the TXT
// import.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelmo {

struct ArchiveContext;

// The file browser's answers in its loading mode, and the backup case that a Load of a ".92b"
// file becomes.
namespace load_choice {
inline constexpr uint8_t kExit = 0, kLoad = 1, kMerge = 2, kBackup = 3, kLoadTxt = 8;
}  // namespace load_choice

// The Load command (button 14): the file browser in its loading mode, then the chosen file
// read as chosen; again after each Merge while MULTI_MERGE is on.
void LoadCommand(ArchiveContext& p);

// What the Load command does with one answer of the browser: the file `name` (relative to the
// disk's current directory) read as `choice` says, then both panels' status redrawn. True when
// the browser is to open again: a Merge while MULTI_MERGE is on.
bool LoadChosenFile(ArchiveContext& p, uint8_t choice, std::string_view name);

// The TXT import's part of a Load: the text file becomes a TEXT variable of the archive.
void ImportTxtFile(ArchiveContext& p, std::string_view name);

}  // namespace kelmo
