#include "archive/save.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "archive/archive_context.h"
#include "archive/backup_file.h"
#include "archive/transfer.h"
#include "machine/mouse.h"
#include "formats/ti_chars.h"
#include "formats/ti_file.h"
#include "link/packet.h"
#include "lists/status_message.h"
#include "lists/panel.h"
#include "ui/buttons.h"
#include "ui/input_line.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr ColourText kGroupTitle = " Save group file "_ct;
constexpr ColourText kRenameFileTitle = " Rename file "_ct;
constexpr ColourText kSavingTitle = " Saving archive... "_ct;
constexpr int kRootTable = 0, kFirstVariableSlot = 2;
constexpr size_t kOneFileOverhead = 84;  // header, entry, size, mark and checksum

// One folder that the save takes, with the slots of the variables it takes from it.
struct WalkedFolder {
    int table = 0;
    std::vector<int> slots;
};

// At the list of folders: each selected folder that holds a variable, with all its variables.
// Inside a folder: that folder's selected variables.
std::vector<WalkedFolder> SaveWalk(const VarList& archive) {
    std::vector<WalkedFolder> walk;
    const bool at_folders = archive.folder == 0;
    for (int f = 1; f <= FolderCount(archive); ++f) {
        const VarEntry& folder = *EntryAt(archive, kRootTable, f);
        if (at_folders ? !folder.selected || folder.size <= 1 : f != archive.folder) continue;
        WalkedFolder taken{f, {}};
        for (int slot = kFirstVariableSlot; slot <= SlotCount(archive, f); ++slot) {
            if (at_folders || EntryAt(archive, f, slot)->selected) taken.slots.push_back(slot);
        }
        walk.push_back(std::move(taken));
    }
    return walk;
}

// The shown table has no selected entry of a size above 1: nothing is saved, nothing shown.
bool NothingToSave(const VarList& archive) {
    const int table = archive.folder;
    for (int slot = table == 0 ? 1 : kFirstVariableSlot; slot <= SlotCount(archive, table); ++slot) {
        const VarEntry& entry = *EntryAt(archive, table, slot);
        if (entry.selected && entry.size > 1) return false;
    }
    return true;
}

size_t EntryCount(const std::vector<WalkedFolder>& walk) {
    size_t n = 0;
    for (const WalkedFolder& f : walk) n += 1 + f.slots.size();
    return n;
}

size_t VariableCount(const VarList& archive) {
    size_t n = 0;
    for (int f = 1; f <= FolderCount(archive); ++f) n += SlotCount(archive, f) - 1;
    return n;
}

const VarName& FolderName(const VarList& archive, int table) {
    return EntryAt(archive, kRootTable, table)->name;
}

// The lines of the " Saving archive... " window: each on the next row, the block scrolling up
// once the last row is reached.
class ProgressLines {
  public:
    explicit ProgressLines(UiContext& ui) : ui_(ui) {}

    // A text wider than the window goes on over the next lines, cut at its blanks.
    void Write(std::string_view text, std::string_view file = {}) {
        constexpr size_t kWidth = kLastTextColumn - kTextColumn + 1;
        while (file.empty() && text.size() > kWidth) {
            const size_t blank = text.rfind(' ', kWidth);
            const size_t cut = blank == std::string_view::npos || blank == 0 ? kWidth : blank;
            WriteLine(text.substr(0, cut), {});
            text.remove_prefix(cut);
            if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        }
        WriteLine(text, file);
    }

  private:
    void WriteLine(std::string_view text, std::string_view file) {
        HideMouse(ui_);
        if (row_ >= kLastRow) {
            ScrollBlockUp(ui_, kTextColumn, kFirstScrolledRow, kLastTextColumn, kLastRow);
            WriteColourText(ui_, kTextColumn, kLastRow,
                            std::string(kLastTextColumn - kTextColumn + 1, ' '));
        } else {
            ++row_;
        }
        WriteColourText(ui_, kTextColumn, row_, text);
        if (!file.empty()) WriteColourText(ui_, kFileColumn, row_, "--> " + HostText(UpperCase(file)));
        ShowMouse(ui_);
    }

    static constexpr int kTextColumn = 23, kLastTextColumn = 56, kFileColumn = 41;
    static constexpr int kFirstScrolledRow = 5, kLastRow = 20;
    UiContext& ui_;
    int row_ = 3;
};

std::string VariableLine(const VarList& archive, int table, const VarEntry& v) {
    return CalcText(TrimRight(NameText(FolderName(archive, table))) + "\\" + NameText(v.name));
}

// What a group or separate save has done, for its summary and the saved mark.
struct SaveTally {
    int items = 0;      // variables of the group, or files written
    int64_t bytes = 0;  // the group file's size, or the sum of the files' sizes
    int failures = 0;   // files that could not be written
    std::set<std::string> files;  // written so far: a later one of the same name replaces one
};

std::string Plural(int64_t n, std::string_view word) {
    return std::string(word) + (n > 1 ? "s" : "");
}

// One group file counts variables; separate files count files.
enum class SaveShape : uint8_t { SeparateFiles, OneGroup };

std::string SummaryLine(const SaveTally& tally, SaveShape shape) {
    const char* counted = shape == SaveShape::OneGroup ? "var" : "file";
    return NumStr(3, tally.items) + " " + Plural(tally.items, counted) + " saved - " +
           NumStrSep(tally.bytes) + " " + Plural(tally.bytes, "byte") + ".";
}

void ShowFailure(ArchiveContext& p, const std::string& file, const WriteResult& result) {
    ShowStatusMessage(p, Quoted(HostText(file)) + " not saved: " + result.Reason());
}

// The summary waits for a click or a key; then the window goes and the panels come back.
void EndSave(ArchiveContext& p, ProgressLines& lines, const SaveTally& tally, SaveShape shape) {
    lines.Write(SummaryLine(tally, shape));
    ShowStatusMessage(p, tally.failures == 0
                             ? "Archive saved. Press mouse button or a key to continue..."
                             : "Not every file was saved. Press mouse button or a key to continue...");
    CloseWindow(p);
    WriteStatusLine(p, kStatusRow, "");
    DrawPanel(p, p.archive, PanelPart::WithStatus);
    DrawPanelStatus(p, p.calc);
    WaitForButtonsUp(p);
}

// The archive counts as saved only when every one of its variables is now in a file.
void MarkSavedWhenWhole(ArchiveContext& p, size_t variables_on_disk) {
    if (variables_on_disk == VariableCount(p.archive)) p.flags.archive_saved = true;
}

// A write that was not to replace found a file made under its name since the question.
bool AppearedMeanwhile(const WriteResult& result, Replace replace) {
    return replace == Replace::Never && result.error == EEXIST;
}

// The browser's places ("/", "~") name no file: a name is asked for instead.
bool IsPlace(std::string_view browsed) {
    return browsed == "~" || browsed.find('/') != std::string_view::npos;
}

// The model a variable's file is written for: the one it came with, else the link's.
CalcModel VariableModel(ArchiveContext& p, const VarEntry& v) {
    return v.model.value_or(LinkModel(p));
}

// Whether the two models' files are the same, signature and extensions.
bool SameFiles(CalcModel a, CalcModel b) noexcept {
    return Traits(a).signature == Traits(b).signature && Traits(a).extension == Traits(b).extension;
}

// The model of a group of variables of these models (each once): theirs when their files are
// the same, else the first of `preferred` and theirs whose file takes them all (a TI-92's and a
// TI-92 Plus's variables make a TI-92 Plus group). Two models that share no file are named.
struct GroupModelChoice {
    CalcModel model = CalcModel::Ti92;
    std::optional<CalcModel> misfit;  // a model whose variables `model`'s file cannot take
};

GroupModelChoice GroupModel(const std::vector<CalcModel>& models, CalcModel preferred) {
    if (models.empty()) return {preferred, std::nullopt};
    const auto takes_all = [&models](CalcModel group) {
        return std::all_of(models.begin(), models.end(),
                           [group](CalcModel m) { return FileFits(m, group); });
    };
    const auto same_files = [&models](CalcModel m) { return SameFiles(models.front(), m); };
    if (std::all_of(models.begin(), models.end(), same_files))
        return {models.front(), std::nullopt};
    if (takes_all(preferred)) return {preferred, std::nullopt};
    for (const CalcModel m : models) {
        if (takes_all(m)) return {m, std::nullopt};
    }
    // The first model's file does not take them all: one of them it does not take.
    return {models.front(), *std::find_if(models.begin(), models.end(), [&models](CalcModel m) {
                return !FileFits(m, models.front());
            })};
}

void AddModel(std::vector<CalcModel>& models, std::optional<CalcModel> model) {
    if (model && std::find(models.begin(), models.end(), *model) == models.end()) {
        models.push_back(*model);
    }
}

std::vector<CalcModel> WalkedModels(const VarList& archive, const std::vector<WalkedFolder>& walk) {
    std::vector<CalcModel> models;
    for (const WalkedFolder& f : walk) {
        for (int slot : f.slots) AddModel(models, EntryAt(archive, f.table, slot)->model);
    }
    return models;
}

std::vector<TiGroupEntry> GroupEntries(const VarList& archive,
                                       const std::vector<WalkedFolder>& walk) {
    std::vector<TiGroupEntry> entries;
    for (const WalkedFolder& f : walk) {
        entries.push_back({FolderName(archive, f.table), kTiFolderEntry, {}});
        for (int slot : f.slots) {
            const VarEntry& v = *EntryAt(archive, f.table, slot);
            entries.push_back({v.name, v.type, v.data.bytes(), v.attribute});
        }
    }
    return entries;
}

void ShowGroupWritten(ArchiveContext& p, ProgressLines& lines, const std::vector<WalkedFolder>& walk,
                      const std::string& file, SaveTally& tally) {
    for (const WalkedFolder& f : walk) {
        for (int slot : f.slots) {
            VarEntry& v = *EntryAt(p.archive, f.table, slot);
            lines.Write(VariableLine(p.archive, f.table, v), file);
            if (p.config.auto_deselect) v.selected = false;
            ++tally.items;
        }
    }
}

void SaveGroup(ArchiveContext& p, std::string_view browsed) {
    const std::vector<WalkedFolder> walk = SaveWalk(p.archive);
    const size_t n = EntryCount(walk);
    if (n > kMaxGroupEntries) {
        ShowStatusMessage(p, "The selection holds " + std::to_string(n) +
                                 " entries: a group file holds at most 255. Nothing saved");
        return;
    }
    const GroupModelChoice choice = GroupModel(WalkedModels(p.archive, walk), LinkModel(p));
    if (choice.misfit) {
        ShowStatusMessage(p, "No group file holds " + std::string(Traits(choice.model).name) +
                                 " and " + std::string(Traits(*choice.misfit).name) +
                                 " variables: nothing saved");
        return;
    }
    const CalcModel model = choice.model;
    const std::string extension = GroupExtension(model);
    const FileQuestion question{kGroupTitle, "Name of group file :", extension};
    const auto chosen = ChooseFileToWrite(p, question, browsed);
    if (!chosen) return;
    const std::vector<uint8_t> bytes = *WriteGroupFile(GroupEntries(p.archive, walk), model);
    if (!OpenWindow(p, 22, 4, 57, 20, kSavingTitle)) return;
    ProgressLines lines(p);
    SaveTally tally;
    const auto written = WriteChosenFile(p, question, *chosen, bytes);
    if (!written) {
        CloseWindow(p);
        return;
    }
    if (written->result) {
        p.archive.title = ArchiveTitleOf(written->file);
        ShowGroupWritten(p, lines, walk, written->file, tally);
        tally.bytes = static_cast<int64_t>(bytes.size());
        MarkSavedWhenWhole(p, static_cast<size_t>(tally.items));
    } else {
        ++tally.failures;
        ShowFailure(p, written->file, written->result);
    }
    EndSave(p, lines, tally, SaveShape::OneGroup);
}

// The name the variable's file is written under, its own or one typed after a Rename, and
// whether it may replace a file; nothing when the user skips it.
std::optional<std::pair<VarName, Replace>> SeparateFileName(ArchiveContext& p, const VarEntry& v,
                                                            VarName name) {
    for (;;) {
        const FileAnswer answer =
            AskBeforeWriting(p, kGroupTitle, SingleFileName(name, v.type, VariableModel(p, v)));
        if (answer.conflict == Conflict::Overwrite) return std::pair{name, answer.replace};
        if (answer.conflict == Conflict::Skip) return std::nullopt;
        const std::string prompt = "New name for " + Quoted(name) + " :";
        const std::string typed = InputLine(p, kRenameFileTitle, prompt, 8);
        if (typed.empty()) return std::nullopt;
        name = MakeVarName(typed);
    }
}

// Writes the variable's file; one that appeared under its name since the question is asked
// about again. The file and how its write went; nothing when the user skipped the variable.
std::optional<WrittenFile> WriteSeparateFile(ArchiveContext& p, const VarName& folder,
                                             const VarEntry& v) {
    VarName name = v.name;
    for (;;) {
        const auto chosen = SeparateFileName(p, v, name);
        if (!chosen) return std::nullopt;
        name = chosen->first;
        const CalcModel model = VariableModel(p, v);
        const std::string file = SingleFileName(name, v.type, model);
        const WriteResult result = p.host.disk.WriteFile(
            file, WriteSingleFile(folder, name, v.type, v.data.bytes(), model, v.attribute),
            chosen->second);
        if (!AppearedMeanwhile(result, chosen->second)) return WrittenFile{file, result};
    }
}

// True unless the file could not be written.
bool SaveOneFile(ArchiveContext& p, ProgressLines& lines, int table, VarEntry& v,
                 SaveTally& tally) {
    const auto written = WriteSeparateFile(p, FolderName(p.archive, table), v);
    if (!written) return true;
    lines.Write(VariableLine(p.archive, table, v), written->file);
    if (!written->result) {
        ++tally.failures;
        ShowFailure(p, written->file, written->result);
        return false;
    }
    if (p.config.auto_deselect) v.selected = false;
    ++tally.items;
    tally.bytes += static_cast<int64_t>(kOneFileOverhead + v.data.size());
    tally.files.insert(written->file);
    return true;
}

void SaveSeparate(ArchiveContext& p) {
    const std::vector<WalkedFolder> walk = SaveWalk(p.archive);
    if (!OpenWindow(p, 22, 4, 57, 20, kSavingTitle)) return;
    ProgressLines lines(p);
    SaveTally tally;
    for (const WalkedFolder& f : walk) {
        bool all_written = true;
        for (int slot : f.slots) {
            all_written &= SaveOneFile(p, lines, f.table, *EntryAt(p.archive, f.table, slot), tally);
        }
        VarEntry& folder = *EntryAt(p.archive, kRootTable, f.table);
        if (p.archive.folder == 0 && p.config.auto_deselect && all_written) folder.selected = false;
    }
    MarkSavedWhenWhole(p, tally.files.size());
    EndSave(p, lines, tally, SaveShape::SeparateFiles);
}

// The archive's variables, each with its folder and attribute, as group files' entries.
std::vector<std::vector<TiGroupEntry>> RecoveryGroups(const VarList& archive) {
    std::vector<FolderedEntry> variables;
    for (int f = 1; f <= FolderCount(archive); ++f) {
        for (int slot = kFirstVariableSlot; slot <= SlotCount(archive, f); ++slot) {
            const VarEntry& v = *EntryAt(archive, f, slot);
            variables.push_back(
                {FolderName(archive, f), {v.name, v.type, v.data.bytes(), v.attribute}});
        }
    }
    return GroupFileEntries(variables);
}

// The model of a group of the whole archive: the TI-92 where no one file takes it all, which
// keeps every variable, if not the family's marks.
CalcModel RecoveryModel(const VarList& archive) {
    std::vector<CalcModel> models;
    for (int f = 1; f <= FolderCount(archive); ++f) {
        for (int slot = kFirstVariableSlot; slot <= SlotCount(archive, f); ++slot) {
            AddModel(models, EntryAt(archive, f, slot)->model);
        }
    }
    const GroupModelChoice choice = GroupModel(models, CalcModel::Ti92);
    return choice.misfit ? CalcModel::Ti92 : choice.model;
}

}  // namespace

BrowseResult BrowseCalculatorFiles(ArchiveContext& p, BrowseMode mode) {
    if (p.browser.mask_follows_model) p.browser.file_mask = FileMask(LinkModel(p));
    return BrowseFiles(p, p.browser, mode);
}

void SaveSelected(ArchiveContext& p) {
    const BrowseResult chosen = BrowseCalculatorFiles(p, BrowseMode::kSaveArchive);
    SaveChosenWay(p, chosen.code, chosen.name);
}

void SaveChosenWay(ArchiveContext& p, uint8_t choice, std::string_view browsed) {
    if (choice == save_choice::kBackup) {
        SaveBackupFile(p, browsed);
        return;
    }
    if (choice != save_choice::kGroup && choice != save_choice::kSeparate) return;
    if (NothingToSave(p.archive)) return;
    if (choice == save_choice::kGroup) {
        SaveGroup(p, browsed);
    } else {
        SaveSeparate(p);
    }
}

std::optional<ChosenFile> ChooseFileToWrite(ArchiveContext& p, const FileQuestion& question,
                                            std::string_view browsed) {
    std::string name = IsPlace(browsed) ? "" : FileBaseName(browsed);
    for (;;) {
        if (name.empty()) name = TiToUtf8(TrimRight(InputLine(p, question.title, question.prompt, 8)));
        if (name.empty()) return std::nullopt;
        const std::string file = SafeFileName(LowerCase(name)) + std::string(question.extension);
        const FileAnswer answer = AskBeforeWriting(p, question.title, file);
        if (answer.conflict == Conflict::Overwrite) return ChosenFile{file, answer.replace};
        if (answer.conflict == Conflict::Skip) return std::nullopt;
        name.clear();
    }
}

std::optional<WrittenFile> WriteChosenFile(ArchiveContext& p, const FileQuestion& question,
                                           ChosenFile chosen, const std::vector<uint8_t>& bytes) {
    for (;;) {
        const WriteResult result = p.host.disk.WriteFile(chosen.file, bytes, chosen.replace);
        if (!AppearedMeanwhile(result, chosen.replace)) return WrittenFile{chosen.file, result};
        const auto again = ChooseFileToWrite(p, question, chosen.file);
        if (!again) return std::nullopt;
        chosen = *again;
    }
}

std::string SingleFileName(const VarName& name, uint8_t type, CalcModel model) {
    return SafeFileName(TiToUtf8(TrimRight(NameText(name)))) + FileExtension(model, type);
}

std::string SafeFileName(std::string_view name) {
    if (name.empty()) return "_";
    const bool all_dots = name.find_first_not_of('.') == std::string_view::npos;
    std::string safe(name);
    for (char& c : safe) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || all_dots) c = '_';
    }
    return safe;
}

ArchiveGroups ArchiveAsGroupFiles(const VarList& archive) {
    ArchiveGroups groups{RecoveryModel(archive), {}};
    for (const auto& group : RecoveryGroups(archive)) {
        groups.files.push_back(*WriteGroupFile(group, groups.model));
    }
    return groups;
}

}  // namespace kelmo
