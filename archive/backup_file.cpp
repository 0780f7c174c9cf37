#include "archive/backup_file.h"

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_context.h"
#include "archive/group_backup.h"
#include "archive/progress_window.h"
#include "archive/save.h"
#include "browser/file_list.h"
#include "machine/mouse.h"
#include "formats/ti_file.h"
#include "link/directory.h"
#include "link/packet.h"
#include "lists/panel.h"
#include "lists/status_message.h"
#include "ui/buttons.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr ColourText kSaveBackupTitle = " Save backup file "_ct;
constexpr ColourText kSendBackupTitle = " Send backup "_ct;
constexpr ColourText kRetrievingTitle = " Retrieving backup "_ct;
constexpr ColourText kSendingTitle = " Sending backup "_ct;
constexpr size_t kAskedNameCells = 24;
constexpr int kByteDigits = 7;

// The file's backup when it holds one that can be sent; otherwise why not, shown to the user.
std::optional<TiBackup> ReadSendableBackup(ArchiveContext& p, std::string_view name) {
    const FileRead read = p.host.disk.ReadLimited(name, kDefaultReadLimit);
    std::string problem;
    std::optional<TiBackup> backup = read.ok() ? ReadBackupFile(read.bytes) : std::nullopt;
    if (!read.ok()) {
        problem = Quoted(HostText(name)) + " cannot be read (" + ReadFailureText(read) + ")";
    } else if (!backup) {
        problem = Quoted(HostText(name)) + " is cut short or its size field is wrong";
    } else if (backup->data.empty()) {
        problem = Quoted(HostText(name)) + " holds no backup bytes";
    } else if (backup->data.size() > kMaxBackupBytes) {
        problem = Quoted(HostText(name)) + " holds more than 255 blocks";
    } else if (!backup->checksum_ok) {
        problem = "checksum error in " + Quoted(HostText(name));
    }
    if (problem.empty()) return backup;
    ShowStatusMessage(p, problem + ": nothing sent");
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + HostText(n);
    return text;
}

std::string Counted(size_t n, std::string_view word) {
    return NumStrSep(static_cast<int64_t>(n)) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The files of a backup in `count` parts: the first as chosen, the others after it (NAME-2,
// ...), each that exists asked about; a Rename of one asks for another name for them all.
std::optional<std::vector<ChosenFile>> ChoosePartFiles(ArchiveContext& p,
                                                       const FileQuestion& question,
                                                       ChosenFile first, size_t count) {
    for (;;) {
        std::vector<ChosenFile> files{first};
        for (size_t i = 1; i < count && files.size() == i; ++i) {
            const std::string path = GroupPartPath(first.file, i);
            const FileAnswer answer = AskBeforeWriting(p, question.title, path);
            if (answer.conflict == Conflict::Skip) return std::nullopt;
            if (answer.conflict == Conflict::Overwrite) files.push_back({path, answer.replace});
        }
        if (files.size() == count) return files;
        const auto again = ChooseFileToWrite(p, question, "");
        if (!again) return std::nullopt;
        first = *again;
    }
}

// Every part fetched in the " Retrieving backup " window, which shows the variable under way
// and the bytes of those before it; none after a link error.
std::optional<std::vector<std::vector<uint8_t>>> FetchPartsShown(ArchiveContext& p,
                                                                 std::span<const GroupPart> parts,
                                                                 size_t variables) {
    ProgressWindow window(p, 24, 11, 55, 13, kRetrievingTitle);
    size_t fetched = 0;
    int64_t bytes = 0;
    const FetchBegins begins = [&](const ListedVariable& v) {
        window.Write(26, 12, "Var " + std::to_string(fetched) + "/" + std::to_string(variables));
        const std::string so_far = " " + NumStrSep(bytes) + " bytes";
        window.Write(55 - static_cast<int>(so_far.size()), 12, so_far);
        bytes += v.entry.size;
    };
    std::vector<std::vector<uint8_t>> files;
    for (const GroupPart& part : parts) {
        auto file = FetchGroupPart(p, part, GroupKind::Backup, fetched, begins);
        if (!file) return std::nullopt;
        files.push_back(std::move(*file));
    }
    return files;
}

// Writes the parts in order; the first that is not written ends the save, saying so.
void WriteParts(ArchiveContext& p, const FileQuestion& question,
                const std::vector<ChosenFile>& files,
                const std::vector<std::vector<uint8_t>>& bytes) {
    std::vector<std::string> written;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto result = WriteChosenFile(p, question, files[i], bytes[i]);
        const std::string whole =
            written.empty() ? "" : "; the backup is not whole: " + Joined(written) + " written";
        if (!result) return ShowStatusMessage(p, "The backup was not saved" + whole);
        if (!result->result) {
            return ShowStatusMessage(p, Quoted(HostText(result->file)) + " cannot be written: " +
                                            result->result.Reason() + whole);
        }
        written.push_back(result->file);
    }
    if (written.size() > 1) {
        ShowStatusMessage(
            p, "The backup fills " + std::to_string(written.size()) + " files: " + Joined(written));
    }
}

// Save's Backup on a model that keeps no backup image: every variable but the Flash
// applications into group files of the model, held until they are written.
void SaveGroupBackup(ArchiveContext& p, std::string_view browsed) {
    const CalcModel model = LinkModel(p);
    const std::string extension = GroupExtension(model);
    const FileQuestion question{kSaveBackupTitle, "Name of backup file :", extension};
    const auto first = ChooseFileToWrite(p, question, browsed);
    if (!first || !FindCalculator(p)) return;
    WriteStatusLine(p, kStatusRow, "");
    if (LinkModel(p) != model) {
        return ShowStatusMessage(p, "A " + std::string(Traits(LinkModel(p)).name) +
                                        " answers now: nothing saved, Backup again");
    }
    const auto variables = BackedUpVariables(WithFolders(ReadCalcDirectory(p)));
    if (!LinkOk(p)) return ShowLinkError(p, LinkFailureText(p));
    if (variables.empty()) {
        return ShowStatusMessage(p, "The calculator holds no variables: nothing saved");
    }
    const std::vector<GroupPart> parts = PlanGroupParts(variables, first->file);
    const auto files = ChoosePartFiles(p, question, *first, parts.size());
    if (!files) return ShowStatusMessage(p, "The backup was not saved");
    HideMouse(p);
    const auto bytes = FetchPartsShown(p, parts, variables.size());
    ShowMouse(p);
    // The variables' progress bars shared the status row with the panels' totals.
    DrawPanelStatus(p, p.archive);
    DrawPanelStatus(p, p.calc);
    if (!bytes) return ShowLinkError(p, LinkFailureText(p));
    WriteParts(p, question, *files, *bytes);
}

// A model known before the search (set, or found on this port) is checked before the question.
bool ModelKnown(const LinkContext& link) {
    return link.config.calc_model.model || link.cable.found_model;
}

// A backup of a model that the calculator's files do not fit is refused, naming both.
bool FitsCalculator(ArchiveContext& p, std::string_view name, CalcModel file_model) {
    const CalcModel model = LinkModel(p);
    if (FileFits(file_model, model)) return true;
    ShowStatusMessage(p, Quoted(HostText(name)) + " is a " + std::string(Traits(file_model).name) +
                             " backup: it does not fit the " + std::string(Traits(model).name));
    return false;
}

// A backup group replaces the calculator's variables of its names, and nothing else.
bool GroupSendingConfirmed(UiContext& ui, std::string_view name,
                           std::span<const FileVariable> variables) {
    const std::string what = " Send \"" + ShownName(name, kAskedNameCells) + "\" (" +
                             Counted(variables.size(), "variable") + ", " +
                             Counted(DataBytes(variables), "byte") + ") ? ";
    return MessageBox(ui, kSendBackupTitle, what, YesNoEscNoBar,
                      " It replaces the calculator's variables of the same names. ") == 1;
}

// Every variable sent in the " Sending backup " window: the variable under way, the bytes sent
// and their percentage. `sent` counts the variables that went; true when every one did.
bool SendVariablesShown(ArchiveContext& p, std::span<const FileVariable> variables, size_t& sent) {
    ProgressWindow window(p, 26, 10, 53, 14, kSendingTitle);
    const size_t total = DataBytes(variables);
    const std::string of = " / " + NumStr(kByteDigits, static_cast<int64_t>(total)) + " bytes";
    size_t bytes = 0;
    for (const FileVariable& v : variables) {
        window.Write(28, 11,
                     "Var " + std::to_string(sent + 1) + "/" + std::to_string(variables.size()));
        if (!SendKeepingMemory(p, v)) return false;
        ++sent;
        bytes += v.item->data.size();
        window.Write(28, 12, NumStr(kByteDigits, static_cast<int64_t>(bytes)) + of);
        const int percent = PercentSent(static_cast<uint32_t>(bytes), static_cast<uint32_t>(total));
        window.Write(37, 13, NumStr(3, percent) + "%");
    }
    return true;
}

// The backup replaces everything the calculator holds: it goes out only on Yes (Esc is No).
bool SendingConfirmed(UiContext& ui, std::string_view name, const TiBackup& backup) {
    const std::string what = " Send \"" + ShownName(name, kAskedNameCells) + "\" (ROM " +
                             CalcText(backup.rom_version) + ", " +
                             NumStrSep(static_cast<int64_t>(backup.data.size())) + " bytes) ? ";
    return MessageBox(ui, kSendBackupTitle, what, YesNoEscNoBar,
                      " It replaces the calculator's whole memory. ") == 1;
}

}  // namespace

void SaveBackupFile(ArchiveContext& p, std::string_view browsed) {
    if (!Traits(LinkModel(p)).backup_image) return SaveGroupBackup(p, browsed);
    const FileQuestion question{kSaveBackupTitle, "Name of backup file :", ".92b"};
    const auto file = ChooseFileToWrite(p, question, browsed);
    if (!file) return;
    FetchedBackup backup;
    backup.blocks.reserve(kMaxBackupBlocks);
    HideMouse(p);
    const BackupOutcome outcome = GetBackup(p, backup);
    ShowMouse(p);
    if (!outcome.ok() && MetModelWithoutImage(p)) return SaveGroupBackup(p, file->file);
    if (!outcome.ok()) return ShowLinkError(p, outcome.problem);
    const std::vector<uint8_t> data = BackupBytes(backup);
    // A backup without bytes could never be sent back: it must not replace a file that can.
    if (data.empty())
        return ShowStatusMessage(p, "The calculator sent an empty backup: nothing saved");
    const auto bytes = WriteBackupFile(RomVersionText(backup.version), data);
    const auto written = WriteChosenFile(p, question, *file, bytes);
    if (!written) return ShowStatusMessage(p, "The backup was not saved");
    if (!written->result) {
        ShowStatusMessage(
            p, Quoted(HostText(written->file)) + " cannot be written: " + written->result.Reason());
    }
}

bool SendBackupFile(ArchiveContext& p, std::string_view name) {
    const auto backup = ReadSendableBackup(p, name);
    if (!backup || !SendingConfirmed(p, name, *backup) || !FindCalculator(p)) return false;
    WriteStatusLine(p, kStatusRow, "");
    HideMouse(p);
    const BackupOutcome outcome = SendBackupShown(p, backup->rom_version, backup->data);
    ShowMouse(p);
    if (!outcome.ok()) ShowLinkError(p, outcome.problem);
    return outcome.ok();
}

bool SendGroupBackupFile(ArchiveContext& p, std::string_view name, const TiFileContents& file) {
    if (DamageOf(file)) {
        ShowStatusMessage(p, Quoted(HostText(name)) + " is damaged: nothing sent");
        return false;
    }
    const CalcModel file_model = FileModel(file);
    const std::vector<FileVariable> variables = VariablesOf(file);
    if (variables.empty()) {
        ShowStatusMessage(p, Quoted(HostText(name)) + " holds no variables: nothing sent");
        return false;
    }
    if (ModelKnown(p) && !FitsCalculator(p, name, file_model)) return false;
    if (!GroupSendingConfirmed(p, name, variables) || !FindCalculator(p) ||
        !FitsCalculator(p, name, file_model)) {
        return false;
    }
    WriteStatusLine(p, kStatusRow, "");
    HideMouse(p);
    size_t sent = 0;
    const bool whole = SendVariablesShown(p, variables, sent);
    ShowMouse(p);
    WriteStatusLine(p, kStatusRow, "");
    if (!whole) ShowLinkError(p, LinkFailureText(p));
    return sent > 0;
}

}  // namespace kelmo
