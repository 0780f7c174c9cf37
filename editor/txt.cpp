#include "editor/txt.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "editor/text_grid.h"
#include "formats/text_block.h"
#include "formats/ti_chars.h"
#include "lists/lists_context.h"
#include "lists/panel.h"
#include "lists/status_message.h"
#include "platform/cp437.h"
#include "platform/disk.h"
#include "ui/buttons.h"
#include "ui/input_line.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "unicode/utf8.h"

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
    return TiToUtf8(TxtFileName(typed));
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
    const std::string base = TiLowerCase(TiFromFileName(FileBaseName(file_name)));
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
            TrimRight(TiLowerCase(InputLine(lists, kRenameTitle, prompt, kNameLength)));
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

// What stops an import: the line and the character the calculator has no code for.
std::string UnmappedNote(std::string_view file_name, std::string_view utf8, const TiText& text) {
    const std::string file = Quoted(HostText(file_name));
    if (text.unmapped == 0) return file + " holds 00h bytes, which a TEXT variable cannot hold";
    const std::string_view before = utf8.substr(0, text.stopped_at);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    return file + " line " + std::to_string(line) + ": the TI-92 has no character " +
           Quoted(ScreenChar(text.unmapped)) + ", nothing loaded";
}

}  // namespace

std::string TxtAsUtf8(std::span<const uint8_t> file) {
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
    if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), ByteOrder::LittleEndian);
    if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), ByteOrder::BigEndian);
    if (IsValidUtf8(bytes)) return std::string(bytes.substr(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0));
    std::string utf8;
    for (const uint8_t byte : file) {
        if (byte < 0x80) {
            utf8.push_back(static_cast<char>(byte));  // the control characters stay what they are
        } else {
            AppendUtf8(utf8, Cp437ToUnicode(byte));
        }
    }
    return utf8;
}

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
            const std::string utf8 = TiToUtf8(std::string(1, static_cast<char>(cell)));
            file.insert(file.end(), utf8.begin(), utf8.end());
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
        if (!written) return "Cannot write " + Quoted(HostText(*name)) + ": " + written.Reason();
        return {};
    }
    return {};
}

TxtVariable MakeTextVariableFromFile(ListsContext& lists, std::string_view file_name,
                                     const VarName& name) {
    const std::string too_long = Quoted(HostText(file_name)) + " is too long for a TEXT variable";
    // UTF-8 and UTF-16 may take up to four bytes for a character of one code.
    const FileRead file = lists.host.disk.ReadLimited(file_name, 4 * text_block::kMaxText + 2);
    if (file.failure == ReadFailure::kTooLarge) return {std::nullopt, too_long};
    if (!file.ok()) {
        return {std::nullopt,
                "Cannot read " + Quoted(HostText(file_name)) + ": " + ReadFailureText(file)};
    }
    // The text is read in whatever encoding it comes, so that a UTF-16 file's 00h bytes are
    // its characters' own; a 00h character ends a TEXT variable's text, and what follows it
    // would be lost.
    const std::string utf8 = TxtAsUtf8(file.bytes);
    const TiText codes = TiFromUtf8(utf8);
    if (!codes.whole()) return {std::nullopt, UnmappedNote(file_name, utf8, codes)};
    const auto* first = reinterpret_cast<const uint8_t*>(codes.codes.data());
    const std::vector<uint8_t> text = text_block::TextFromTxt({first, codes.codes.size()});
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
                                     " holds 95 variables: " + Quoted(HostText(file_name)) + " not loaded");
        return false;
    }
    TxtVariable made = MakeTextVariableFromFile(lists, file_name, *name);
    if (!made.entry) {
        ShowStatusMessage(lists, made.failure);
        return false;
    }
    made.entry->folder = folder;
    // The variable it replaces leaves it the model it came with, for its files and the link.
    if (const int slot = FindVariable(archive, archive.folder, *name)) {
        made.entry->model = EntryAt(archive, archive.folder, slot)->model;
    }
    if (!InsertVariable(lists.devices.heap, archive, std::move(*made.entry))) return false;
    DrawPanel(lists, archive, PanelPart::ListOnly);
    return true;
}

}  // namespace kelmo
