#include "archive/load.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_context.h"
#include "archive/backup_file.h"
#include "archive/calc_directory.h"
#include "archive/group_backup.h"
#include "archive/save.h"
#include "archive/transfer.h"
#include "editor/txt.h"
#include "formats/ti_file.h"
#include "lists/status_message.h"
#include "lists/panel.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr ColourText kLoadTitle = " Load archive "_ct;
constexpr size_t kStatusWidth = 78;

std::string ExtensionOf(std::string_view name) {
    return UpperCase(FileExtension(name)).substr(0, 3);
}

// A group file of any model of the family: "92G", "9XG", "V2G", "89G".
bool IsGroupFileName(std::string_view name) {
    const std::string extension = ExtensionOf(name);
    return std::any_of(std::begin(kAllModels), std::end(kAllModels), [&](CalcModel model) {
        return UpperCase(GroupExtension(model).substr(1)) == extension;
    });
}

// The file's bytes laid out, or nothing (with a message) when it cannot be read or is too
// short to be a calculator file; the archive is then left as it was.
std::optional<TiFileContents> ReadChosenFile(ArchiveContext& p, std::string_view name) {
    const FileRead read = p.host.disk.ReadLimited(name, kDefaultReadLimit);
    if (!read.ok()) {
        ShowStatusMessage(p, Quoted(HostText(name)) + " cannot be read (" + ReadFailureText(read) +
                                 "): nothing loaded");
        return std::nullopt;
    }
    auto contents = ReadTiFile(read.bytes);
    if (!contents) ShowStatusMessage(p, Quoted(HostText(name)) + " is too short for a TI92 file");
    return contents;
}

void EmptyArchive(ArchiveContext& p) {
    FreeListData(p.archive);
    FreeListRecords(p.archive);
    InitArchiveList(p);
}

// What one file's reading has met on the way.
struct LoadRun {
    CalcModel model = CalcModel::Ti92;  // the file's
    bool read_any = false;
    bool folder_refused = false;  // the variables of a folder that found no room are left out
    size_t stored = 0;            // variables now in the archive
    std::vector<std::string> damaged;  // names of the entries whose data lies outside the file
    std::vector<std::string> left_out;  // "folder\name" of those a full folder had no room for
};

VarEntry ArchiveEntry(ArchiveContext& p, const TiFileItem& item, const VarName& name,
                      CalcModel model) {
    VarEntry entry;
    entry.size = static_cast<int32_t>(item.data.size()) - 4;
    entry.type = item.type;
    entry.attribute = item.attribute;
    entry.model = model;
    entry.folder = EntryAt(p.archive, 0, p.archive.folder)->name;
    entry.name = name;
    entry.data = CountedBlock(p.devices.heap, item.data);
    return entry;
}

void StoreVariable(ArchiveContext& p, const TiFileItem& item, LoadRun& run) {
    const ConflictAnswer answer =
        ResolveNameConflict(p, kLoadTitle, item.name, p.archive, p.archive.folder,
                            OnConflict::Ask);
    if (answer.outcome == Conflict::Skip) return;
    const VarName name = answer.outcome == Conflict::Rename ? answer.new_name : item.name;
    if (item.state == TiItemState::BadChecksum) {
        ShowLinkError(p, "checksum error in " + Quoted(name) + ", skipping...");
        return;
    }
    if (!HasRoomForVariable(p.archive, name)) {
        const VarName& folder = EntryAt(p.archive, 0, p.archive.folder)->name;
        run.left_out.push_back(TrimRight(NameText(folder)) + "\\" + TrimRight(NameText(name)));
        return;
    }
    // The room was made sure of above.
    static_cast<void>(
        InsertVariable(p.devices.heap, p.archive, ArchiveEntry(p, item, name, run.model)));
    run.read_any = true;
    ++run.stored;
}

void LoadItem(ArchiveContext& p, const TiFileItem& item, LoadRun& run) {
    if (item.IsFolder()) {
        run.folder_refused = !EnterArchiveFolder(p, item.name);
        return;
    }
    if (run.folder_refused) return;
    if (item.state == TiItemState::Unreadable) {
        run.damaged.push_back(CalcText(TrimRight(NameText(item.name))));
        return;
    }
    // Variables before any folder of a group have no folder to go to: they go into "main".
    if (p.archive.folder == 0 && !EnterArchiveFolder(p, MakeVarName("main"))) return;
    StoreVariable(p, item, run);
}

// One message names every entry that could not be read, as far as the status line reaches.
void ReportDamage(ArchiveContext& p, std::string_view file, const LoadRun& run,
                  size_t cut_off) {
    const size_t lost = run.damaged.size() + cut_off;
    if (lost == 0) return;
    std::string text = Quoted(HostText(file)) + " is damaged: " + std::to_string(lost) +
                       (lost == 1 ? " entry" : " entries") + " not read";
    for (size_t i = 0; i < run.damaged.size(); ++i) {
        text += (i == 0 ? ": " : ", ") + run.damaged[i];
    }
    if (cut_off != 0) text += (run.damaged.empty() ? ": " : ", ") + std::to_string(cut_off) + " cut off";
    if (text.size() > kStatusWidth) text = text.substr(0, kStatusWidth - 3) + "...";
    ShowStatusMessage(p, text);
}

// One message counts the variables that full folders left out and names them, as many as the
// status line holds.
void ReportLeftOut(ArchiveContext& p, const LoadRun& run) {
    const size_t count = run.left_out.size();
    if (count == 0) return;
    std::string text = std::to_string(count) + (count == 1 ? " variable" : " variables") +
                       " not loaded, a folder holds 95";
    const std::string room_for_rest = ", " + std::to_string(count) + " more";
    size_t named = 0;
    for (; named < count; ++named) {
        const std::string next = (named == 0 ? ": " : ", ") + run.left_out[named];
        const size_t reserved = named + 1 == count ? 0 : room_for_rest.size();
        if (text.size() + next.size() + reserved > kStatusWidth) break;
        text += next;
    }
    if (named < count) text += (named == 0 ? ": " : ", ") + std::to_string(count - named) + " more";
    ShowStatusMessage(p, text);
}

// How a file's reading went: whether a variable was read, and whether all of them were.
struct FileLoaded {
    bool any = false;
    bool whole = false;
};

size_t VariablesIn(const TiFileContents& file) {
    return static_cast<size_t>(
        std::count_if(file.items.begin(), file.items.end(),
                      [](const TiFileItem& item) { return !item.IsFolder(); }));
}

// Reads a single-variable or group file into the archive.
FileLoaded ReadArchiveFile(ArchiveContext& p, std::string_view name, const TiFileContents& file,
                           bool group) {
    if (!group && p.archive.folder == 0) {
        if (!EnterArchiveFolder(p, MakeVarName("main"))) return {};
    }
    LoadRun run;
    const auto signature = SignatureOf(file.header.signature, name);
    run.model = signature ? signature->model : CalcModel::Ti92;
    for (const TiFileItem& item : file.items) LoadItem(p, item, run);
    ReportDamage(p, name, run, file.entries_missing);
    ReportLeftOut(p, run);
    if (group) {
        p.archive.folder = 0;
        DrawPanel(p, p.archive, PanelPart::WithStatus);
    }
    return {run.read_any, file.entries_missing == 0 && run.stored == VariablesIn(file)};
}

// A Load that took every variable of the file stands for the file: it takes its title and
// counts as saved. Anything less (a Merge, variables left out) is an archive of its own, so
// that Exit asks and a Save over the file cannot drop what the archive lacks.
void MarkLoaded(ArchiveContext& p, uint8_t choice, std::string_view name,
                const FileLoaded& loaded) {
    if (choice == load_choice::kLoad && loaded.whole) {
        p.flags.archive_saved = true;
        p.archive.title = ArchiveTitleOf(name);
    } else {
        p.flags.archive_saved = false;
        p.archive.title = "no_name";
    }
}

void LoadOrMerge(ArchiveContext& p, uint8_t choice, std::string_view name) {
    const auto file = ReadChosenFile(p, name);
    if (!file) return;
    if (choice == load_choice::kLoad && IsBackupGroup(*file)) {
        // The calculator's variables are others now: its panel shows them.
        if (SendGroupBackupFile(p, name, *file)) DirectoryCommand(p);
        return;
    }
    if (choice == load_choice::kLoad) EmptyArchive(p);
    const FileLoaded loaded = ReadArchiveFile(p, name, *file, IsGroupFileName(name));
    if (loaded.any) MarkLoaded(p, choice, name, loaded);
}

}  // namespace

void ImportTxtFile(ArchiveContext& p, std::string_view name) {
    if (LoadTxtToVariable(p, name)) p.flags.archive_saved = false;
}

void LoadCommand(ArchiveContext& p) {
    for (;;) {
        const BrowseResult chosen = BrowseCalculatorFiles(p, BrowseMode::kLoadArchive);
        if (!LoadChosenFile(p, chosen.code, chosen.name)) return;
    }
}

bool LoadChosenFile(ArchiveContext& p, uint8_t choice, std::string_view name) {
    const bool reads_file = choice == load_choice::kLoad || choice == load_choice::kMerge;
    if (choice == load_choice::kLoadTxt) {
        ImportTxtFile(p, name);
    } else if (choice == load_choice::kBackup || (reads_file && ExtensionOf(name) == "92B")) {
        // The calculator's memory is another now: its panel shows it.
        if (SendBackupFile(p, name)) DirectoryCommand(p);
    } else if (reads_file) {
        LoadOrMerge(p, choice, name);
    }
    DrawPanel(p, p.archive, PanelPart::WithStatus);
    DrawPanelStatus(p, p.calc);
    return choice == load_choice::kMerge && p.config.multi_merge;
}

}  // namespace kelmo
