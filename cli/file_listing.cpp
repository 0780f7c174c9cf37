#include "cli/file_listing.h"

#include <cstdio>

#include "cli/run.h"
#include "platform/host.h"

namespace kelmo::cli {
namespace {

bool Plain(uint8_t byte) noexcept { return byte >= 0x20 && byte < 0x7F && byte != '\\'; }

const VarName kMainFolder = MakeVarName("main");

VarName SingleFileFolder(const TiFileHeader& header) {
    const VarName folder = FieldToName(header.default_folder);
    return folder == MakeVarName("") ? kMainFolder : folder;
}

std::string_view StateProblem(TiItemState state) {
    return state == TiItemState::BadChecksum ? "fails its checksum" : "lies outside the file";
}

// Prints the file's variables; false, with the reasons on standard error, when a part of it
// could not be read.
bool ListTiFile(const CommandRun& run, const std::string& path, const TiFileContents& contents) {
    bool whole = contents.entries_missing == 0;
    if (!whole) {
        run.Fail(kExitFileError, path + ": " + std::to_string(contents.entries_missing) +
                                     " entries of its table are cut off");
    }
    for (const FileVariable& v : VariablesOf(contents)) {
        if (v.item->state != TiItemState::Read) {
            whole = false;
            run.Fail(kExitFileError, path + ": " + PrintableName(v.item->name) + " " +
                                         std::string(StateProblem(v.item->state)));
            if (v.item->state == TiItemState::Unreadable) continue;
        }
        run.io.out(ListingLine(v.folder, v.item->name, v.item->type, ListedSize(v.item->data.size())));
    }
    return whole;
}

bool ListBackupFile(const CommandRun& run, const std::string& path,
                    std::span<const uint8_t> bytes) {
    const auto backup = ReadBackupFile(bytes);
    if (!backup) return run.Fail(kExitFileError, path + ": a damaged backup file"), false;
    run.io.out(ListingLine(MakeVarName(""), MakeVarName("backup"), var_type::kBackup,
                           backup->data.size()));
    if (!backup->checksum_ok) return run.Fail(kExitFileError, path + ": fails its checksum"), false;
    return true;
}

bool ListFile(const CommandRun& run, const std::string& path) {
    const auto file = ReadCalculatorFile(run, path);
    if (!file) return false;
    return file->IsBackup() ? ListBackupFile(run, path, file->bytes)
                            : ListTiFile(run, path, file->contents);
}

}  // namespace

std::string PrintableName(const VarName& name) {
    std::string text = NameText(name);
    text.erase(text.find_last_not_of(' ') + 1);
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        shown += Plain(byte) ? std::string(1, c) : std::string(escape);
    }
    return shown;
}

std::string ListingLine(const VarName& folder, const VarName& name, uint8_t type, uint64_t size) {
    const std::string_view type_name = type == var_type::kBackup ? "BKUP" : VariableTypeName(type);
    return PrintableName(folder) + "\t" + PrintableName(name) + "\t" + std::string(type_name) +
           "\t" + std::to_string(size);
}

bool IsSingleVariableFile(const TiFileContents& contents) noexcept {
    return contents.items.size() == 1 && !contents.items.front().IsFolder();
}

std::vector<FileVariable> VariablesOf(const TiFileContents& contents) {
    std::vector<FileVariable> variables;
    VarName folder = IsSingleVariableFile(contents) ? SingleFileFolder(contents.header) : kMainFolder;
    for (const TiFileItem& item : contents.items) {
        if (item.IsFolder()) folder = item.name;
        else variables.push_back({folder, &item});
    }
    return variables;
}

bool CalculatorFile::IsBackup() const noexcept {
    return !contents.items.empty() && contents.items.front().type == kTiBackupEntry;
}

std::optional<CalculatorFile> ReadCalculatorFile(const CommandRun& run, const std::string& path) {
    FileRead read = run.host.disk.ReadLimited(path, kDefaultReadLimit);
    if (!read.ok()) return run.Fail(kExitFileError, path + ": " + ReadFailureText(read)), std::nullopt;
    auto contents = HasTiSignature(read.bytes) ? ReadTiFile(read.bytes) : std::nullopt;
    if (!contents) return run.Fail(kExitFileError, path + ": not a TI-92 file"), std::nullopt;
    return CalculatorFile{std::move(read.bytes), std::move(*contents)};
}

int ListFiles(CommandRun& run) {
    if (run.io.out_is_terminal) run.io.out(kListingHeader);
    bool all_read = true;
    for (const std::string& path : run.invocation.operands) all_read &= ListFile(run, path);
    return all_read ? kExitOk : kExitFileError;
}

}  // namespace kelmo::cli
