#include "shell/recovery.h"

#include <vector>

#include "archive/save.h"
#include "formats/ti_file.h"
#include "shell/program.h"

namespace kelmo {
namespace {

constexpr int kNameSuffixes = 26;

// The first of stem.92g, stem-a.92g, stem-b.92g ... (the extension the model's) that the
// folder does not hold yet.
std::string FreePath(const Disk& disk, const std::string& stem, const std::string& extension) {
    std::string path = stem + extension;
    for (char suffix = 'a'; disk.Exists(path) && suffix <= 'z'; ++suffix) {
        path = stem + "-" + suffix + extension;
    }
    return path;
}

std::string WriteRecoveryFile(Program& p, const std::string& stem, const std::string& extension,
                              const std::vector<uint8_t>& bytes) {
    // Never over a file, even one another kelmo ending in the same second has just written:
    // the next free name is taken then.
    std::string path = FreePath(p.host.disk, stem, extension);
    WriteResult written = p.host.disk.WriteFile(path, bytes, Replace::Never);
    for (int retry = 0; retry < kNameSuffixes && written.error == EEXIST; ++retry) {
        path = FreePath(p.host.disk, stem, extension);
        written = p.host.disk.WriteFile(path, bytes, Replace::Never);
    }
    if (!written) {
        return "The archive could not be written to " + path + ": " + written.Reason() + "\n";
    }
    return "The archive was not saved; it is in " + path + "\n";
}

}  // namespace

std::string SaveArchiveForRecovery(Program& p, std::string_view stamp) {
    if (p.flags.archive_saved) return {};
    const ArchiveGroups groups = ArchiveAsGroupFiles(p.archive);
    const std::vector<std::vector<uint8_t>>& files = groups.files;
    if (files.empty()) return {};
    const std::string extension = GroupExtension(groups.model);
    const std::string stem = p.startup_directory + "/kelmo-recovery-" + std::string(stamp);
    std::string lines = std::string(kTitleLine) + "\n";
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string part = files.size() == 1 ? "" : "-" + std::to_string(i + 1);
        lines += WriteRecoveryFile(p, stem + part, extension, files[i]);
    }
    return lines;
}

}  // namespace kelmo
