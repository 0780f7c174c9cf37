// The Save command: the selection of the archive written as one group file or as one file per
// variable, or a backup fetched from the calculator and written as a backup file. Every file is
// built whole in memory and written crash-safe; one that is not on disk is never counted saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/file_browser.h"
#include "formats/calc_model.h"
#include "lists/var_list.h"
#include "platform/disk.h"
#include "ui/colour_text.h"

namespace kelmo {

struct ArchiveContext;

// The file browser's answers in its saving mode.
namespace save_choice {
inline constexpr uint8_t kExit = 0, kGroup = 1, kSeparate = 2, kBackup = 3;
}  // namespace save_choice

// The file browser over the calculator's files: its mask is the files of the calculator's model
// (a TI-89's "*.89?") until DEFAULT_MASK or the Mask button sets one.
BrowseResult BrowseCalculatorFiles(ArchiveContext& p, BrowseMode mode);

// The Save command (button 15): the file browser in its saving mode, then the selection saved
// the way chosen there.
void SaveSelected(ArchiveContext& p);

// What the Save command does with one answer of the browser; `browsed` is the bare name of the
// entry selected there, "" when none.
void SaveChosenWay(ArchiveContext& p, uint8_t choice, std::string_view browsed);

// A name in UTF-8 (a calculator name's characters, a name typed or browsed) made fit to be a
// file name here: "/", NUL and the other control bytes become "_", and so does each dot of a
// name that is all dots ("." and ".."); an empty name is "_".
std::string SafeFileName(std::string_view name);
// The file a variable is saved in on its own: its name's characters in UTF-8 made fit, and the
// model's extension with its type's letter (".92p", ".89t").
std::string SingleFileName(const VarName& name, uint8_t type, CalcModel model);

// The questions that name a file about to be written: the boxes' title, the prompt for a name
// and the extension the name is given.
struct FileQuestion {
    ColourText title;
    std::string_view prompt;
    std::string_view extension;
};
// A file to be written, and whether it may replace one of its name.
struct ChosenFile {
    std::string file;
    Replace replace = Replace::Never;
};
// The file to write: the browser's entry the first time (its places, "/" and "~", name no
// file), then a typed name, until one may be written; an existing one is replaced after a
// question (silently with FILE_OVERWRITE_CONFIRM off). Nothing when the name is empty or the
// user skips.
std::optional<ChosenFile> ChooseFileToWrite(ArchiveContext& p, const FileQuestion& question,
                                            std::string_view browsed);

// A file written, or not, and why.
struct WrittenFile {
    std::string file;
    WriteResult result;
};
// Writes the chosen file. A file that appeared under its name since the question is asked about
// as ChooseFileToWrite asks (Overwrite, Rename, Skip), so that it is never replaced unasked.
// Nothing when the user skips or gives no name then.
std::optional<WrittenFile> WriteChosenFile(ArchiveContext& p, const FileQuestion& question,
                                           ChosenFile chosen, const std::vector<uint8_t>& bytes);

// The whole archive as group files of at most 255 entries each, in folder order; a folder that
// does not fit whole goes on in the next file under its folder entry again. None for an
// archive without variables. The files are of the model its variables came from (the one
// whose file takes them all), the TI-92's where there is none.
struct ArchiveGroups {
    CalcModel model = CalcModel::Ti92;
    std::vector<std::vector<uint8_t>> files;
};
ArchiveGroups ArchiveAsGroupFiles(const VarList& archive);

}  // namespace kelmo
