// dir, get and send: the calculator's directory and its variables, through the same packets as
// the full-screen program's panels and Transfer row.
#include <algorithm>
#include <map>
#include <set>

#include "archive/save.h"
#include "cli/calc_session.h"
#include "cli/file_listing.h"
#include "formats/ti_chars.h"
#include "machine/timer.h"
#include "link/packet.h"
#include "link/variable.h"
#include "platform/host.h"
#include "ui/text.h"

namespace kelmo::cli {
namespace {

// FOLDER\NAME as messages and the progress line show it.
std::string ShownName(const VarName& folder, const VarName& name) {
    return PrintableFullName(folder, name);
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string InFolder(const std::string& folder, const std::string& file) {
    return folder.empty() ? file : folder + "/" + file;
}

// The names the command line gives, each well formed; none, with the failure given, when one
// is not.
std::optional<std::vector<CalcName>> NamesAsked(const CommandRun& run, int& failure) {
    std::vector<CalcName> names;
    for (const std::string& text : run.invocation.operands) {
        const auto name = SplitCalcName(text);
        if (!name) {
            failure = run.Fail(kExitUsage, "'" + PrintableTyped(text) +
                                               "' is not FOLDER\\NAME of up to 8 characters each");
            return std::nullopt;
        }
        names.push_back(*name);
    }
    return names;
}

// The variable a name given names: the one of exactly that name, else one whose name only
// differs in case (the calculator lower-cases the names it makes, but its link takes any).
std::vector<ListedVariable>::const_iterator FindListed(const std::vector<ListedVariable>& listed,
                                                       const CalcName& name) {
    const VarName folder = MakeVarName(name.folder), entry = MakeVarName(name.name);
    const auto exact = std::find_if(listed.begin(), listed.end(), [&](const ListedVariable& v) {
        return v.folder == folder && v.entry.name == entry;
    });
    if (exact != listed.end()) return exact;
    const auto folded = [](const VarName& n) { return TiLowerCase(NameText(n)); };
    return std::find_if(listed.begin(), listed.end(), [&](const ListedVariable& v) {
        return folded(v.folder) == folded(folder) && folded(v.entry.name) == folded(entry);
    });
}

// The variables asked for, or all with --all; none, with the failure given, when one is not on
// the calculator.
std::optional<std::vector<ListedVariable>> ChooseVariables(
    const CommandRun& run, const std::vector<CalcName>& names,
    const std::vector<ListedVariable>& listed, int& failure) {
    const auto application = [](const ListedVariable& v) {
        return v.entry.type == var_type::kApplication;
    };
    if (run.invocation.all) return BackedUpVariables(listed);
    std::vector<ListedVariable> chosen;
    std::vector<std::string> missing;
    for (const CalcName& name : names) {
        const auto found = FindListed(listed, name);
        if (found == listed.end())
            missing.push_back(ShownName(MakeVarName(name.folder), MakeVarName(name.name)));
        else chosen.push_back(*found);
    }
    if (!missing.empty()) {
        failure = run.Fail(kExitNotFound, "not on the calculator: " + Joined(missing));
        return std::nullopt;
    }
    if (std::any_of(chosen.begin(), chosen.end(), application)) {
        failure = run.Fail(kExitUsage, "Flash applications are listed only: kelmo does not get them");
        return std::nullopt;
    }
    return chosen;
}

// The conflict's failure, given, for the files that exist and may not be replaced.
bool RefuseExistingFiles(const CommandRun& run, const std::vector<std::string>& paths,
                         int& failure) {
    std::vector<std::string> existing;
    for (const std::string& path : paths) {
        if (!run.invocation.overwrite && run.host.disk.Exists(path))
            existing.push_back(PrintablePath(path));
    }
    if (existing.empty()) return true;
    failure = run.Fail(kExitConflict, "exists (--overwrite replaces it): " + Joined(existing));
    return false;
}

// Where each variable goes when each has a file of its own; none, with the failure given, when
// two would share a file or a file exists that may not be replaced.
std::optional<std::vector<std::string>> SeparateTargets(const CommandRun& run,
                                                        const std::vector<ListedVariable>& chosen,
                                                        CalcModel model, int& failure) {
    std::vector<std::string> targets;
    std::map<std::string, std::string> owners;
    std::vector<std::string> clashes;
    for (const ListedVariable& v : chosen) {
        const std::string path = InFolder(run.invocation.output_dir, SingleFileName(v.entry.name, v.entry.type, model));
        const std::string full = ShownName(v.folder, v.entry.name);
        if (const auto [it, fresh] = owners.emplace(path, full); !fresh) {
            clashes.push_back(it->second + " and " + full + " would both be " +
                              PrintablePath(path));
        }
        targets.push_back(path);
    }
    if (!clashes.empty()) {
        failure = run.Fail(kExitConflict, Joined(clashes) + "; fetch them into a group with --group");
        return std::nullopt;
    }
    if (!RefuseExistingFiles(run, targets, failure)) return std::nullopt;
    return targets;
}

bool WriteOut(const CommandRun& run, const std::string& path, const std::vector<uint8_t>& bytes,
              int& failure) {
    const auto failed = run.Write(path, bytes);
    if (failed) failure = *failed;
    return !failed;
}

// Fetches the `index`th variable of a command (from 0); the GET_INTERLEAVE_DELAY pause of the
// main screen comes between two variables, none after the last.
bool Fetch(CalcSession& calc, const ListedVariable& v, size_t index, CountedBlock& data) {
    if (index > 0) Delay(calc.program, calc.program.config.get_interleave_delay);
    calc.ProgressFor(ShownName(v.folder, v.entry.name));
    return GetVariableData(calc.program, {0, v.entry.type, LinkName(v.folder, v.entry.name)}, data);
}

int GetSeparately(CommandRun& run, CalcSession& calc, const std::vector<ListedVariable>& chosen) {
    int failure = kExitOk;
    const CalcModel model = LinkModel(calc.program);
    const auto targets = SeparateTargets(run, chosen, model, failure);
    if (!targets) return failure;
    for (size_t i = 0; i < chosen.size(); ++i) {
        CountedBlock data;
        if (!Fetch(calc, chosen[i], i, data)) return calc.LinkFailure();
        const ListedVariable& v = chosen[i];
        const DirectoryEntry& e = v.entry;
        const auto file = WriteSingleFile(v.folder, e.name, e.type, data.bytes(), model, e.attribute);
        if (!WriteOut(run, (*targets)[i], file, failure)) return failure;
        run.NoteFile((*targets)[i]);
    }
    return kExitOk;
}

std::string GroupTarget(const CommandRun& run) {
    return InFolder(run.invocation.output_dir, run.invocation.group_file);
}

// The group's files with the variables each takes; more than one is said before anything is
// fetched.
std::vector<GroupPart> PlanGroupFiles(const CommandRun& run, std::span<const ListedVariable> chosen,
                                      const std::string& target) {
    std::vector<GroupPart> parts = PlanGroupParts(chosen, target);
    if (parts.size() > 1 && !run.invocation.quiet) {
        std::vector<std::string> names;
        for (const GroupPart& part : parts) names.push_back(PrintablePath(part.path));
        run.io.err("kelmo: " + std::to_string(EntriesAsOneGroup(chosen)) + " entries are more " +
                   "than one group file holds (" + std::to_string(kMaxGroupEntries) +
                   "); writing " + Joined(names));
    }
    return parts;
}

}  // namespace

int GetIntoGroup(CommandRun& run, CalcSession& calc, std::span<const ListedVariable> chosen,
                 const std::string& target, GroupKind kind) {
    const auto parts = PlanGroupFiles(run, chosen, target);
    std::vector<std::string> paths;
    for (const GroupPart& part : parts) paths.push_back(part.path);
    int failure = kExitOk;
    if (!RefuseExistingFiles(run, paths, failure)) return failure;
    size_t fetched = 0;
    const FetchBegins begins = [&calc](const ListedVariable& v) {
        calc.ProgressFor(ShownName(v.folder, v.entry.name));
    };
    for (const GroupPart& part : parts) {
        const auto bytes = FetchGroupPart(calc.program, part, kind, fetched, begins);
        if (!bytes) return calc.LinkFailure();
        if (!WriteOut(run, part.path, *bytes, failure)) return failure;
        run.NoteFile(part.path);
    }
    return kExitOk;
}

int GetEveryVariable(CommandRun& run, CalcSession& calc, const std::string& target) {
    int failure = kExitOk;
    const auto listed = calc.ConnectAndReadDirectory(failure);
    if (!listed) return failure;
    const std::vector<ListedVariable> variables = BackedUpVariables(*listed);
    if (variables.empty()) {
        return run.Fail(kExitNotFound, "the calculator holds no variables: nothing written");
    }
    return GetIntoGroup(run, calc, variables, target, GroupKind::Backup);
}

namespace {

// What `get` can know before the cable is opened: the names, the folder -o names and the group
// file asked for; the failure, given, when one is wrong.
std::optional<std::vector<CalcName>> CheckGet(const CommandRun& run, int& failure) {
    auto names = NamesAsked(run, failure);
    if (!names) return std::nullopt;
    const std::string& folder = run.invocation.output_dir;
    if (!folder.empty() && !run.host.disk.IsDirectory(folder)) {
        failure = run.FailOn(kExitFileError, folder, "not a folder");
        return std::nullopt;
    }
    if (!run.invocation.group_file.empty()) {
        if (const auto refused = run.CheckTarget(GroupTarget(run))) {
            failure = *refused;
            return std::nullopt;
        }
    }
    return names;
}

// What a send takes from the files: every variable, read whole and checked.
struct Outgoing {
    VarName folder{};
    VarName name{};
    uint8_t type = 0;
    std::vector<uint8_t> data;
    std::string path;      // the file it comes from
    CalcModel file_model;  // the model the file's signature names
};

// A file of a model whose variables the calculator does not take is named, with both models.
bool FilesFit(const CommandRun& run, CalcModel model, const std::vector<Outgoing>& outgoing,
              int& failure) {
    for (const Outgoing& o : outgoing) {
        if (FileFits(o.file_model, model)) continue;
        failure = run.FailOn(kExitUsage, o.path,
                             "a " + std::string(Traits(o.file_model).name) +
                                 " file: it does not fit the " + std::string(Traits(model).name));
        return false;
    }
    return true;
}

std::optional<std::vector<Outgoing>> ReadOutgoing(const CommandRun& run, int& failure) {
    std::vector<Outgoing> outgoing;
    for (const std::string& path : run.invocation.operands) {
        const auto file = ReadCalculatorFile(run, path);
        if (!file) return failure = kExitFileError, std::nullopt;
        if (file->IsBackup()) {
            failure = run.FailOn(kExitUsage, path, "a backup file ('kelmo restore' sends it)");
            return std::nullopt;
        }
        const bool placed = IsSingleVariableFile(file->contents) && !run.invocation.folder.empty();
        for (const FileVariable& v : VariablesOf(file->contents)) {
            if (v.item->state != TiItemState::Read) {
                failure = run.FailOn(kExitFileError, path,
                                     PrintableName(v.item->name) + " is damaged; nothing sent");
                return std::nullopt;
            }
            const VarName folder = placed ? MakeVarName(run.invocation.folder) : v.folder;
            outgoing.push_back({folder, v.item->name, v.item->type, v.item->data, path,
                                SignatureOf(file->bytes)->model});
        }
    }
    return outgoing;
}

// Takes out the variables the calculator has; none, with the failure given, when they may not
// be replaced and --skip is not given.
bool ResolveConflicts(const CommandRun& run, const std::vector<ListedVariable>& listed,
                      std::vector<Outgoing>& outgoing, int& failure) {
    if (run.invocation.overwrite) return true;
    const auto exists = [&](const Outgoing& o) {
        return std::any_of(listed.begin(), listed.end(), [&](const ListedVariable& v) {
            return v.folder == o.folder && v.entry.name == o.name;
        });
    };
    std::vector<std::string> existing;
    for (const Outgoing& o : outgoing) {
        if (exists(o)) existing.push_back(ShownName(o.folder, o.name));
    }
    if (run.invocation.skip) {
        std::erase_if(outgoing, exists);
        return true;
    }
    if (existing.empty()) return true;
    failure = run.Fail(kExitConflict, "on the calculator already (--overwrite replaces, --skip "
                                      "leaves them): " + Joined(existing));
    return false;
}

}  // namespace

int ListCalculator(CommandRun& run) {
    CalcSession calc(run);
    int failure = kExitOk;
    const auto entries = calc.ConnectAndReadEntries(failure);
    if (!entries) return failure;
    if (run.io.out_is_terminal) run.io.out(kListingHeader);
    VarName folder = MakeVarName("main");
    for (size_t i = 0; i < entries->size(); ++i) {
        const DirectoryEntry& e = (*entries)[i];
        if (e.type != var_type::kFolder) {
            run.io.out(ListingLine(folder, e.name, e.type, static_cast<uint32_t>(e.size),
                                   e.attribute));
            continue;
        }
        folder = e.name;
        const bool empty = i + 1 == entries->size() || (*entries)[i + 1].type == var_type::kFolder;
        if (empty) run.io.out(ListingLine(folder, MakeVarName(""), var_type::kFolder, 0));
    }
    return kExitOk;
}

int GetVariables(CommandRun& run) {
    int failure = kExitOk;
    const auto names = CheckGet(run, failure);
    if (!names) return failure;
    CalcSession calc(run);
    const auto listed = calc.ConnectAndReadDirectory(failure);
    if (!listed) return failure;
    const auto chosen = ChooseVariables(run, *names, *listed, failure);
    if (!chosen) return failure;
    return run.invocation.group_file.empty() ? GetSeparately(run, calc, *chosen)
                                             : GetIntoGroup(run, calc, *chosen, GroupTarget(run), GroupKind::Group);
}

int SendFiles(CommandRun& run) {
    int failure = kExitOk;
    auto outgoing = ReadOutgoing(run, failure);
    if (!outgoing) return failure;
    CalcSession calc(run);
    const auto listed = calc.ConnectAndReadDirectory(failure);
    if (!listed) return failure;
    if (!FilesFit(run, LinkModel(calc.program), *outgoing, failure)) return failure;
    if (!ResolveConflicts(run, *listed, *outgoing, failure)) return failure;
    for (const Outgoing& o : *outgoing) {
        const std::string shown = ShownName(o.folder, o.name);
        calc.ProgressFor(shown);
        const VarHeader header{ListedSize(o.data.size()), o.type, LinkName(o.folder, o.name)};
        if (!SendVariableData(calc.program, header, o.data)) return calc.LinkFailure();
        run.Note(shown);
    }
    return kExitOk;
}

}  // namespace kelmo::cli
