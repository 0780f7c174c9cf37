// backup and restore: the calculator's whole memory into a backup file and back, through the
// same exchanges as the Save command's Backup and the Load of a .92b file. The models that keep
// no backup image (all but the TI-92) are backed up as one group file of every variable, which
// restore sends back whole.
#include "archive/backup.h"
#include "archive/group_backup.h"
#include "cli/calc_session.h"
#include "cli/file_listing.h"
#include "link/cable.h"
#include "link/packet.h"
#include "platform/host.h"

namespace kelmo::cli {
namespace {

int BackupFailure(CalcSession& calc, const CommandRun& run, const BackupOutcome& outcome) {
    if (calc.program.cable.link_error != link_error::kNone) return calc.LinkFailure();
    return run.Fail(kExitLinkError, outcome.problem);
}

BackupProgress ProgressOf(CalcSession& calc, uint32_t total) {
    return {.version = {},
            .bytes = [&calc, total](uint32_t done, uint32_t) {
                calc.ShowProgress(done, total, total != 0 && done == total);
            }};
}

bool KeepsBackupImage(CalcSession& calc) {
    return Traits(LinkModel(calc.program)).backup_image;
}

// A group of a model without a backup image goes back whole: every variable, each replacing
// the one of its name in the memory it was kept in. Nothing goes out of a damaged file, nor to
// a calculator whose model the file does not fit.
int RestoreGroup(CommandRun& run, const std::string& path, const CalculatorFile& file) {
    if (const FileDamage damage = DamageOf(file.contents)) {
        const std::string what = damage.item ? PrintableName(damage.item->name) + " is damaged"
                                             : std::to_string(damage.cut_off) +
                                                   " entries of its table are cut off";
        return run.FailOn(kExitFileError, path, what + "; nothing sent");
    }
    CalcSession calc(run);
    if (const auto failed = calc.Connect()) return *failed;
    const CalcModel model = LinkModel(calc.program), file_model = FileModel(file.contents);
    if (!FileFits(file_model, model)) {
        return run.FailOn(kExitUsage, path,
                          "a " + std::string(Traits(file_model).name) +
                              " file: it does not fit the " + std::string(Traits(model).name));
    }
    for (const FileVariable& v : VariablesOf(file.contents)) {
        const std::string shown = PrintableFullName(v.folder, v.item->name);
        calc.ProgressFor(shown);
        if (!SendKeepingMemory(calc.program, v)) return calc.LinkFailure();
        run.Note(shown);
    }
    return kExitOk;
}

}  // namespace

int GetBackupFile(CommandRun& run) {
    const std::string& path = run.invocation.operands.front();
    if (const auto refused = run.CheckTarget(path)) return *refused;
    CalcSession calc(run);
    if (const auto failed = calc.Connect(CalcSession::Search::kNone)) return *failed;
    if (!KeepsBackupImage(calc)) return GetEveryVariable(run, calc, path);
    calc.ProgressFor("backup");
    FetchedBackup backup;
    ResetLines(calc.program, calc.program.cable);
    const BackupOutcome outcome = FetchBackup(calc.program, backup, ProgressOf(calc, 0));
    ResetLines(calc.program, calc.program.cable);
    if (calc.WantsProgress()) run.io.progress("\n");
    if (!outcome.ok() && MetModelWithoutImage(calc.program)) {
        return GetEveryVariable(run, calc, path);
    }
    if (!outcome.ok()) return BackupFailure(calc, run, outcome);
    const auto bytes = WriteBackupFile(RomVersionText(backup.version), BackupBytes(backup));
    if (const auto failed = run.Write(path, bytes)) return *failed;
    run.NoteFile(path, "ROM " + RomVersionText(backup.version));
    return kExitOk;
}

// The file is read and checked whole before the cable is opened: nothing of a file that could
// not go whole is sent.
int RestoreBackupFile(CommandRun& run) {
    const std::string& path = run.invocation.operands.front();
    const auto file = ReadCalculatorFile(run, path);
    if (!file) return kExitFileError;
    if (!file->IsBackup() && !Traits(FileModel(file->contents)).backup_image) {
        return RestoreGroup(run, path, *file);
    }
    const auto backup = file->IsBackup() ? ReadBackupFile(file->bytes) : std::nullopt;
    if (!backup) return run.FailOn(kExitFileError, path, "not a whole backup file");
    if (backup->data.empty()) return run.FailOn(kExitFileError, path, "holds no backup bytes");
    if (backup->data.size() > kMaxBackupBytes) {
        return run.FailOn(kExitFileError, path, "holds more than 255 blocks");
    }
    if (!backup->checksum_ok) return run.FailOn(kExitFileError, path, "fails its checksum");
    CalcSession calc(run);
    if (const auto failed = calc.Connect()) return *failed;
    calc.ProgressFor("backup");
    const auto total = static_cast<uint32_t>(backup->data.size());
    const BackupOutcome outcome = SendBackupData(calc.program, backup->data, ProgressOf(calc, total));
    if (!outcome.ok()) return BackupFailure(calc, run, outcome);
    run.NoteFile(path, "restored");
    return kExitOk;
}

}  // namespace kelmo::cli
