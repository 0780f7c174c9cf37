// backup and restore: the calculator's whole memory into a backup file and back, through the
// same exchanges as the Save command's Backup and the Load of a .92b file. The models that keep
// no backup image (all but the TI-92) are backed up as one group file of every variable, which
// restore sends back whole.
#include "archive/backup.h"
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

// With AUTO a failed fetch may have met a model that keeps no backup image, whose answers a
// TI-92's exchange does not take: a ready check tells. The failure stands for any other.
bool FindsModelWithoutImage(CalcSession& calc) {
    if (calc.program.config.calc_model.model || calc.program.cable.found_model) return false;
    const Cable before = calc.program.cable;
    ResetLines(calc.program, calc.program.cable);
    calc.program.cable.link_error = link_error::kNone;
    if (SearchCalculator(calc.program) && !KeepsBackupImage(calc)) return true;
    calc.program.cable = before;
    return false;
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
    if (!outcome.ok() && FindsModelWithoutImage(calc)) return GetEveryVariable(run, calc, path);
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
    if (!file->IsBackup() && !Traits(SignatureOf(file->bytes)->model).backup_image) {
        // A group of a model without a backup image: every variable goes back, replacing.
        Invocation replacing = run.invocation;
        replacing.overwrite = true;
        CommandRun restore{run.host, replacing, run.io};
        return SendFiles(restore);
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
