/*
 * Reads calculator files from disk and prints their variables, a tab-separated line for each.
 * ListFiles hands each operand to ListFile, which loads it through ReadCalculatorFile and goes on
 * by kind, backup or variables. Problems are reported as they are met and passed up as false, so a
 * damaged file still shows what could be read of it and the command ends with a file error.
 */
#include "cli/file_listing.h"

#include <cstdio>

#include "cli/run.h"
#include "platform/host.h"

namespace kelmo::cli {
namespace {

// Asked only about items that were not read; any state but a bad checksum gets the second text.
std::string_view StateProblem(TiItemState state) {
    return state == TiItemState::BadChecksum ? "fails its checksum" : "lies outside the file";
}

// Prints the file's variables; false, with the reasons on standard error, when a part of it
// could not be read.
bool ListTiFile(const CommandRun& run, const std::string& path, const TiFileContents& contents) {
    // Cut-off entries fail the file, but the variables that remain are still listed.
    bool whole = contents.entries_missing == 0;
    if (!whole) {
        run.FailOn(kExitFileError, path,
                   std::to_string(contents.entries_missing) + " entries of its table are cut off");
    }
    for (const FileVariable& v : VariablesOf(contents)) {
        if (v.item->state != TiItemState::Read) {
            whole = false;
            run.FailOn(
                kExitFileError, path,
                PrintableName(v.item->name) + " " + std::string(StateProblem(v.item->state)));
            // A variable with a bad checksum keeps its line after the complaint; an unreadable one
            // gets none.
            if (v.item->state == TiItemState::Unreadable) continue;
        }
        run.io.out(ListingLine(v.folder, v.item->name, v.item->type,
                               ListedSize(v.item->data.size()), v.item->attribute));
    }
    return whole;
}

bool ListBackupFile(const CommandRun& run, const std::string& path,
                    std::span<const uint8_t> bytes) {
    const auto backup = ReadBackupFile(bytes);
    if (!backup) return run.FailOn(kExitFileError, path, "a damaged backup file"), false;
    // Printed before the checksum test, so a backup that fails it is still listed.
    run.io.out(ListingLine(MakeVarName(""), MakeVarName("backup"), var_type::kBackup,
                           backup->data.size()));
    if (!backup->checksum_ok) return run.FailOn(kExitFileError, path, "fails its checksum"), false;
    return true;
}

bool ListFile(const CommandRun& run, const std::string& path) {
    const auto file = ReadCalculatorFile(run, path);
    if (!file) return false;
    return file->IsBackup() ? ListBackupFile(run, path, file->bytes)
                            : ListTiFile(run, path, file->contents);
}

// The type's name; a code that has none as 0xNN.
std::string TypeText(uint8_t type) {
    if (type == var_type::kBackup) return "BKUP";
    if (type == var_type::kFolder) return "DIR";
    const std::string_view name = VariableTypeName(type);
    if (name != "????") return std::string(name);
    // Room enough: a code such as 0x2A takes four characters and the terminator.
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", type);
    return code;
}

}  // namespace

std::string ListingLine(const VarName& folder, const VarName& name, uint8_t type, uint64_t size,
                        uint8_t attribute) {
    std::string line = PrintableName(folder) + "\t" + PrintableName(name) + "\t" +
                       TypeText(type) + "\t" + std::to_string(size);
    if (attribute == var_attribute::kArchived) line += "\tarchived";
    if (attribute == var_attribute::kLocked) line += "\tlocked";
    return line;
}

bool CalculatorFile::IsBackup() const noexcept {
    // The first entry alone decides. The emptiness test must stay in front, as front() on an empty
    // list is undefined.
    return !contents.items.empty() && contents.items.front().type == kTiBackupEntry;
}

std::optional<CalculatorFile> ReadCalculatorFile(const CommandRun& run, const std::string& path) {
    FileRead read = run.host.disk.ReadLimited(path, kDefaultReadLimit);
    if (!read.ok()) return run.FailOn(kExitFileError, path, ReadFailureText(read)), std::nullopt;
    auto contents = HasTiSignature(read.bytes) ? ReadTiFile(read.bytes) : std::nullopt;
    if (!contents) return run.FailOn(kExitFileError, path, "not a TI-92 file"), std::nullopt;
    // The raw bytes are kept beside the parsed contents because a backup is parsed again from
    // them.
    return CalculatorFile{std::move(read.bytes), std::move(*contents)};
}

int ListFiles(CommandRun& run) {
    // The header goes to a terminal alone, so piped output holds nothing but listing lines.
    if (run.io.out_is_terminal) run.io.out(kListingHeader);
    bool all_read = true;
    // `&=` does not short-circuit, so the files after a failed one are still listed.
    for (const std::string& path : run.invocation.operands) all_read &= ListFile(run, path);
    return all_read ? kExitOk : kExitFileError;
}

}  // namespace kelmo::cli
