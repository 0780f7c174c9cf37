// The backup of the models that keep no backup image (all but the TI-92): every variable of the
// calculator but its Flash applications, fetched into group files of the model marked as a
// backup, and such a file's variables sent back, each replacing the one of its name in the
// memory it was kept in. Also the fetch of chosen variables into group files, which `kelmo get
// --group` shares. The exchanges need only a Link; the command line and the full-screen program
// ask their questions and show their progress around them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/packet_format.h"
#include "formats/ti_file.h"
#include "link/link.h"

namespace kelmo {

// One variable of the calculator's directory with the folder it is listed in.
struct ListedVariable {
    VarName folder{};
    DirectoryEntry entry;
};
// FOLDER\NAME as the calculator is asked for a variable and sent one: "main\x1".
std::string LinkName(const VarName& folder, const VarName& name);
// The directory's variables with their folders ("main" before any folder entry).
std::vector<ListedVariable> WithFolders(const std::vector<DirectoryEntry>& entries);
// What a backup takes of them: all but the Flash applications, which are not fetched.
std::vector<ListedVariable> BackedUpVariables(std::vector<ListedVariable> listed);

// The file of a group's `index`th part: the first is the file asked for, the others add "-2",
// "-3", ... before its extension (all.92g, all-2.92g).
std::string GroupPartPath(const std::string& path, size_t index);

// One group file of fetched variables: where it goes and the variables it takes.
struct GroupPart {
    std::string path;
    std::span<const ListedVariable> variables;
};
// The group files the variables fill, in order, as the directory's entries fill them (at most
// 255 entries each); none for no variables.
std::vector<GroupPart> PlanGroupParts(std::span<const ListedVariable> variables,
                                      const std::string& target);
// The entries the variables take as one group: each with its folder's entry before each change.
size_t EntriesAsOneGroup(std::span<const ListedVariable> variables);

// Told of each variable as its fetch begins.
using FetchBegins = std::function<void(const ListedVariable& variable)>;
// Fetches the part's variables into one group file of the link's model; `fetched` counts the
// variables of the whole run so far, so that the GET_INTERLEAVE_DELAY pause comes between two
// and none before the first. The file's bytes, or none after a link error (in LinkError).
std::optional<std::vector<uint8_t>> FetchGroupPart(Link link, const GroupPart& part, GroupKind kind,
                                                   size_t& fetched, const FetchBegins& begins);

// With AUTO a TI-92 backup that met an answer it does not take (unexpected data: another
// machine id) may have met a model that keeps no backup image: a search tells. True when it
// found one; otherwise the cable is as the failure left it, so that its error stands. A time-out
// is no answer and asks nothing more.
bool MetModelWithoutImage(Link link);

// A group file of a model without a backup image that is marked as a backup: its Load sends it
// back to the calculator.
bool IsBackupGroup(const TiFileContents& file) noexcept;
// The model whose signature the file bears.
CalcModel FileModel(const TiFileContents& file) noexcept;
// A backup goes back whole or not at all: the first entry that was not read whole, none when
// every one was (a table cut short counts as damaged too: `cut_off` says so).
struct FileDamage {
    const TiFileItem* item = nullptr;
    size_t cut_off = 0;
    explicit operator bool() const noexcept { return item != nullptr || cut_off != 0; }
};
FileDamage DamageOf(const TiFileContents& file) noexcept;
// The bytes of the variables' data, as they go over the link.
size_t DataBytes(std::span<const FileVariable> variables) noexcept;

// Sends the variable to its folder, replacing the one of its name, into the memory its
// attribute names (archived, locked or RAM). False after a link error (in LinkError).
bool SendKeepingMemory(Link link, const FileVariable& variable);

}  // namespace kelmo
