/*
 * Turns the calculator's directory into group files and sends the variables of such files back.
 * WithFolders flattens the directory, BackedUpVariables filters it, PlanGroupParts cuts the result
 * into files, and FetchGroupPart then fetches one planned part at a time. The parts only view the
 * caller's list of variables, so that list must stay alive and unchanged until the last fetch. For
 * the way back, IsBackupGroup and DamageOf judge a file that has been read, and SendKeepingMemory
 * sends a single variable of it.
 */
#include "archive/group_backup.h"

#include <algorithm>

#include "link/packet.h"
#include "link/variable.h"
#include "machine/heap.h"
#include "machine/machine.h"
#include "machine/timer.h"
#include "ui/text.h"

namespace kelmo {
namespace {

// Pairs variables and data by index; a variable without a block gets empty bytes, which lets
// PlanGroupParts lay out the files before anything is fetched.
std::vector<FolderedEntry> AsGroupEntries(std::span<const ListedVariable> variables,
                                          std::span<const CountedBlock> data) {
    std::vector<FolderedEntry> entries;
    for (size_t i = 0; i < variables.size(); ++i) {
        const std::span<const uint8_t> bytes =
            i < data.size() ? data[i].bytes() : std::span<const uint8_t>();
        const DirectoryEntry& e = variables[i].entry;
        entries.push_back({variables[i].folder, {e.name, e.type, bytes, e.attribute}});
    }
    return entries;
}

size_t VariablesIn(const std::vector<TiGroupEntry>& group) {
    return static_cast<size_t>(std::count_if(group.begin(), group.end(), [](const TiGroupEntry& e) {
        return e.type != kTiFolderEntry;
    }));
}

}  // namespace

std::string LinkName(const VarName& folder, const VarName& name) {
    return TrimRight(NameText(folder)) + "\\" + TrimRight(NameText(name));
}

std::vector<ListedVariable> WithFolders(const std::vector<DirectoryEntry>& entries) {
    std::vector<ListedVariable> variables;
    VarName folder = MakeVarName("main");
    // A folder entry names the folder of the entries after it: x, folder games, y gives main\x and
    // games\y.
    for (const DirectoryEntry& e : entries) {
        if (e.type == var_type::kFolder)
            folder = e.name;
        else
            variables.push_back({folder, e});
    }
    return variables;
}

std::vector<ListedVariable> BackedUpVariables(std::vector<ListedVariable> listed) {
    std::erase_if(listed,
                  [](const ListedVariable& v) { return v.entry.type == var_type::kApplication; });
    return listed;
}

std::string GroupPartPath(const std::string& path, size_t index) {
    if (index == 0) return path;
    const size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    size_t dot = path.rfind('.');
    // A dot in a directory name or at the start of the file name begins no extension: part 1 of
    // "a.b/all" is "a.b/all-2", and of ".92g" it is ".92g-2".
    if (dot == std::string::npos || dot <= name_start) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(index + 1) + path.substr(dot);
}

std::vector<GroupPart> PlanGroupParts(std::span<const ListedVariable> variables,
                                      const std::string& target) {
    std::vector<GroupPart> parts;
    size_t planned = 0;
    for (const auto& group : GroupFileEntries(AsGroupEntries(variables, {}))) {
        // Folder entries take up room in the file but are not in `variables`: 255 entries with 3
        // folders among them move `planned` on by 252.
        const size_t count = VariablesIn(group);
        parts.push_back({GroupPartPath(target, parts.size()), variables.subspan(planned, count)});
        planned += count;
    }
    return parts;
}

size_t EntriesAsOneGroup(std::span<const ListedVariable> variables) {
    size_t entries = variables.size();
    for (size_t i = 0; i < variables.size(); ++i) {
        // Variables in main, main, games count 3 + 2 = 5 entries; a folder that comes back later
        // counts again.
        entries += i == 0 || variables[i].folder != variables[i - 1].folder;
    }
    return entries;
}

std::optional<std::vector<uint8_t>> FetchGroupPart(Link link, const GroupPart& part, GroupKind kind,
                                                   size_t& fetched, const FetchBegins& begins) {
    std::vector<CountedBlock> blocks(part.variables.size());
    for (size_t i = 0; i < part.variables.size(); ++i) {
        const ListedVariable& v = part.variables[i];
        // The count lives with the caller, so the pause also falls between the last variable of
        // one part and the first of the next.
        if (fetched++ > 0) Delay(link.machine, link.machine.config.get_interleave_delay);
        if (begins) begins(v);
        const VarHeader request{0, v.entry.type, LinkName(v.folder, v.entry.name)};
        if (!GetVariableData(link, request, blocks[i])) return std::nullopt;
    }
    // The part has to be one that PlanGroupParts made: it fits one file, so the first group is the
    // whole of it.
    const auto entries = GroupFileEntries(AsGroupEntries(part.variables, blocks));
    return WriteGroupFile(entries.front(), LinkModel(link), kind);
}

bool MetModelWithoutImage(Link link) {
    if (link.machine.config.calc_model.model || link.cable.found_model) return false;
    if (link.cable.link_error != link_error::kUnexpectedData) return false;
    // Copied before the reset and the search change the cable; a search that finds no such model
    // puts the first error back, while a successful one keeps what it found.
    const Cable before = link.cable;
    ResetLines(link.machine, link.cable);
    link.cable.link_error = link_error::kNone;
    if (SearchCalculator(link) && !Traits(LinkModel(link)).backup_image) return true;
    link.cable = before;
    return false;
}

CalcModel FileModel(const TiFileContents& file) noexcept {
    const auto signature = SignatureOf(file.header.signature);
    // An unknown signature counts as a TI-92, which has a backup image, so IsBackupGroup refuses
    // such a file.
    return signature ? signature->model : CalcModel::Ti92;
}

bool IsBackupGroup(const TiFileContents& file) noexcept {
    const bool group = std::any_of(file.items.begin(), file.items.end(),
                                   [](const TiFileItem& item) { return item.IsFolder(); });
    return group && MarkedAsBackup(file.header) && !Traits(FileModel(file)).backup_image;
}

// Any state but Read is damage, a bad checksum included. The result points into `file` and must
// not outlive it.
FileDamage DamageOf(const TiFileContents& file) noexcept {
    const auto damaged =
        std::find_if(file.items.begin(), file.items.end(),
                     [](const TiFileItem& i) { return i.state != TiItemState::Read; });
    return {damaged == file.items.end() ? nullptr : &*damaged, file.entries_missing};
}

size_t DataBytes(std::span<const FileVariable> variables) noexcept {
    size_t bytes = 0;
    for (const FileVariable& v : variables) bytes += v.item->data.size();
    return bytes;
}

bool SendKeepingMemory(Link link, const FileVariable& variable) {
    const TiFileItem& item = *variable.item;
    const VarHeader header{ListedSize(item.data.size()), item.type,
                           LinkName(variable.folder, item.name)};
    return SendVariableData(link, header, item.data, item.attribute);
}

}  // namespace kelmo
