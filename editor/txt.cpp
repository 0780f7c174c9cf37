#include "editor/txt.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "editor/text_grid.h"
#include "formats/text_block.h"
#include "lists/lists_context.h"
#include "lists/panel.h"
#include "lists/status_message.h"
#include "platform/disk.h"
#include "ui/buttons.h"
#include "ui/input_line.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr ColourText kExportTitle = " Save TEXT var as TXT file "_ct;
constexpr std::string_view kExportPrompt = "(.TXT added if no extension specified) :";
constexpr uint8_t kMaxFileName = 12;
constexpr size_t kBaseNameLength = 8;
constexpr ColourText kImportTitle = " Loading TXT to TI var "_ct;
constexpr ColourText kRenameTitle = " Rename variable "_ct;
constexpr ColourText kSkipHint = "{74}ESC{70} to skip variable"_ct;
constexpr uint8_t kCarriageReturn = 0x0D, kLineFeed = 0x0A;

// The file name typed, or none on an empty answer or Esc.
std::optional<std::string> AskExportName(UiContext& ui) {
    const std::string typed = TrimRight(InputLine(ui, kExportTitle, kExportPrompt, kMaxFileName));
    if (typed.empty()) return std::nullopt;
    return TxtFileName(typed);
}

bool FolderHolds(const VarList& list, const VarName& name) {
    return FindVariable(list, list.folder, name) != 0;
}

// The archive shows its folders: the import goes into "main", made when there is none.
bool EnterMainFolder(ListsContext& lists) {
    if (!EnterFolder(lists.devices.heap, lists.archive, MakeVarName("main"))) {
        ShowStatusMessage(lists, "The archive holds 32 folders: no room for folder \"main\"");
        return false;
    }
    DrawPanel(lists, lists.archive, PanelPart::WithStatus);
    return true;
}

// The file's name before its first dot, lower case, as a variable's name.
VarName VariableNameOf(std::string_view file_name) {
    const std::string base = LowerCase(FileBaseName(file_name));
    return MakeVarName(
        std::string_view(base).substr(0, std::min(base.size(), size_t{kNameLength})));
}

bool HoldsPathSeparator(const std::string& name) {
    return name.find_first_of("\\/") != std::string::npos;
}

// Names typed until one is free in the folder; none when the user gives up.
std::optional<VarName> AskFreeName(ListsContext& lists, VarName tried) {
    std::optional<VarName> free_name;
    for (;;) {
        WriteStatusLine(lists, kStatusRow, kSkipHint);
        const std::string prompt = "New name for " + Quoted(tried) + " : ";
        const std::string typed =
            TrimRight(LowerCase(InputLine(lists, kRenameTitle, prompt, kNameLength)));
        if (typed.empty()) break;
        if (HoldsPathSeparator(typed)) continue;  // "\" would split folder and name
        tried = MakeVarName(typed);
        if (!FolderHolds(lists.archive, tried)) {
            free_name = tried;
            break;
        }
    }
    WriteStatusLine(lists, kStatusRow, "");
    return free_name;
}

// The name the variable takes: its own, or the one the user chose; none for Skip.
std::optional<VarName> ResolveImportName(ListsContext& lists, const VarName& name) {
    if (!FolderHolds(lists.archive, name)) return name;
    switch (AskConflict(lists, kImportTitle, "   Variable " + Quoted(name) + " already exists.  ")) {
        case Conflict::Overwrite:
            return name;
        case Conflict::Rename:
            return AskFreeName(lists, name);
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string TxtFileName(std::string_view typed) {
    const size_t dot = typed.find('.', 1);
    if (dot != std::string_view::npos && dot <= kBaseNameLength) return std::string(typed);
    return std::string(typed.substr(0, std::min(typed.size(), kBaseNameLength))) + ".TXT";
}

std::vector<uint8_t> TxtFromGrid(const TextGrid& grid) {
    std::vector<uint8_t> file;
    VisitText(grid, [&file](GridPos, uint8_t cell) {
        if (cell == LineEndMark) {
            file.push_back(kCarriageReturn);
            file.push_back(kLineFeed);
        } else if (cell != TextEndMark) {
            file.push_back(cell);
        }
    });
    return file;
}

std::string SaveTextAsTxt(UiContext& ui, const TextGrid& grid) {
    std::optional<std::string> name = AskExportName(ui);
    while (name) {
        const FileAnswer answer = AskBeforeWriting(ui, kExportTitle, *name);
        if (answer.conflict == Conflict::Rename) {
            name = AskExportName(ui);
            continue;
        }
        if (answer.conflict != Conflict::Overwrite) return {};
        const WriteResult written =
            ui.host.disk.WriteFile(*name, TxtFromGrid(grid), answer.replace);
        // A file made under the name since the question is asked about now.
        if (answer.replace == Replace::Never && written.error == EEXIST) continue;
        if (!written) return "Cannot write " + Quoted(*name) + ": " + written.Reason();
        return {};
    }
    return {};
}

TxtVariable MakeTextVariableFromFile(ListsContext& lists, std::string_view file_name,
                                     const VarName& name) {
    const std::string too_long = Quoted(file_name) + " is too long for a TEXT variable";
    const FileRead file = lists.host.disk.ReadLimited(file_name, text_block::kMaxText);
    if (file.failure == ReadFailure::kTooLarge) return {std::nullopt, too_long};
    if (!file.ok()) {
        return {std::nullopt, "Cannot read " + Quoted(file_name) + ": " + ReadFailureText(file)};
    }
    // 00h ends a TEXT variable's text: what follows it would be lost.
    if (std::ranges::find(file.bytes, text_block::kTextEnd) != file.bytes.end()) {
        return {std::nullopt, Quoted(file_name) + " holds 00h bytes, which a TEXT variable cannot hold"};
    }
    const std::vector<uint8_t> text = text_block::TextFromTxt(file.bytes);
    if (text.size() > text_block::kMaxText) return {std::nullopt, too_long};
    VarEntry entry;
    entry.type = var_type::kText;
    entry.selected = true;
    entry.name = name;
    entry.data = CountedBlock(lists.devices.heap, text_block::MakeTextBlock(text, 1));
    entry.size = entry.dataSize() - 4;
    return {std::move(entry), {}};
}

bool LoadTxtToVariable(ListsContext& lists, std::string_view file_name) {
    VarList& archive = lists.archive;
    if (archive.folder == 0 && !EnterMainFolder(lists)) return false;
    const std::optional<VarName> name = ResolveImportName(lists, VariableNameOf(file_name));
    if (!name) return false;
    const VarName folder = EntryAt(archive, kRootTable, archive.folder)->name;
    if (!HasRoomForVariable(archive, *name)) {
        ShowStatusMessage(lists, "Archive folder " + Quoted(folder) +
                                     " holds 95 variables: " + Quoted(file_name) + " not loaded");
        return false;
    }
    TxtVariable made = MakeTextVariableFromFile(lists, file_name, *name);
    if (!made.entry) {
        ShowStatusMessage(lists, made.failure);
        return false;
    }
    made.entry->folder = folder;
    if (!InsertVariable(lists.devices.heap, archive, std::move(*made.entry))) return false;
    DrawPanel(lists, archive, PanelPart::ListOnly);
    return true;
}

}  // namespace kelmo
