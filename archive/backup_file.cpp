#include "archive/backup_file.h"

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_context.h"
#include "archive/save.h"
#include "browser/file_list.h"
#include "machine/mouse.h"
#include "formats/ti_file.h"
#include "link/packet.h"
#include "lists/status_message.h"
#include "ui/buttons.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr ColourText kSaveBackupTitle = " Save backup file "_ct;
constexpr ColourText kSendBackupTitle = " Send backup "_ct;
constexpr size_t kAskedNameCells = 24;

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

// Save's Backup takes a TI-92's backup image; the models without one are said so before any
// file is asked for.
bool RefusedWithoutImage(ArchiveContext& p) {
    const CalcModel model = LinkModel(p);
    if (Traits(model).backup_image) return false;
    ShowStatusMessage(p, "A " + std::string(Traits(model).name) +
                             " keeps no backup image: kelmo backup FILE" + GroupExtension(model) +
                             " fetches every variable");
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
    if (RefusedWithoutImage(p)) return;
    const FileQuestion question{kSaveBackupTitle, "Name of backup file :", ".92b"};
    const auto file = ChooseFileToWrite(p, question, browsed);
    if (!file) return;
    FetchedBackup backup;
    backup.blocks.reserve(kMaxBackupBlocks);
    HideMouse(p);
    const BackupOutcome outcome = GetBackup(p, backup);
    ShowMouse(p);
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

}  // namespace kelmo
