// dir, get and send: the calculator's directory and its variables, through the same packets as
// the full-screen program's panels and Transfer row.
#include <algorithm>
#include <map>
#include <set>

#include "archive/save.h"
#include "cli/calc_session.h"
#include "cli/file_listing.h"
#include "machine/timer.h"
#include "link/packet.h"
#include "link/variable.h"
#include "platform/host.h"
#include "ui/text.h"

namespace kelmo::cli {
namespace {

std::string Trimmed(const VarName& name) { return TrimRight(NameText(name)); }

std::string FullName(const VarName& folder, const VarName& name) {
    return Trimmed(folder) + "\\" + Trimmed(name);
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string InFolder(const std::string& folder, const std::string& file) {
    return folder.empty() ? file : folder + "/" + file;
}

// The variables named on the command line, or all with --all; none, with the failure given,
// when a name is not well formed or not on the calculator.
std::optional<std::vector<ListedVariable>> ChooseVariables(const CommandRun& run,
                                                          const std::vector<ListedVariable>& listed,
                                                          int& failure) {
    if (run.invocation.all) return listed;
    std::vector<ListedVariable> chosen;
    std::vector<std::string> missing;
    for (const std::string& text : run.invocation.operands) {
        const auto name = SplitCalcName(text);
        if (!name) {
            failure = run.Fail(kExitUsage, "'" + text + "' is not FOLDER\\NAME of up to 8 characters each");
            return std::nullopt;
        }
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const ListedVariable& v) {
            return v.folder == MakeVarName(name->folder) && v.entry.name == MakeVarName(name->name);
        });
        if (found == listed.end()) missing.push_back(name->folder + "\\" + name->name);
        else chosen.push_back(*found);
    }
    if (!missing.empty()) {
        failure = run.Fail(kExitLinkError, "not on the calculator: " + Joined(missing));
        return std::nullopt;
    }
    return chosen;
}

// Where each variable goes when each has a file of its own; none, with the failure given, when
// two would share a file or a file exists that may not be replaced.
std::optional<std::vector<std::string>> SeparateTargets(const CommandRun& run,
                                                        const std::vector<ListedVariable>& chosen,
                                                        int& failure) {
    std::vector<std::string> targets;
    std::map<std::string, std::string> owners;
    std::vector<std::string> clashes, existing;
    for (const ListedVariable& v : chosen) {
        const std::string path = InFolder(run.invocation.output_dir, SingleFileName(v.entry.name, v.entry.type));
        const std::string full = FullName(v.folder, v.entry.name);
        if (const auto [it, fresh] = owners.emplace(path, full); !fresh) {
            clashes.push_back(it->second + " and " + full + " would both be " + path);
        }
        if (!run.invocation.overwrite && run.host.disk.Exists(path)) existing.push_back(path);
        targets.push_back(path);
    }
    if (!clashes.empty()) {
        failure = run.Fail(kExitConflict, Joined(clashes) + "; fetch them into a group with --group");
        return std::nullopt;
    }
    if (!existing.empty()) {
        failure = run.Fail(kExitConflict, "exists (--overwrite replaces it): " + Joined(existing));
        return std::nullopt;
    }
    return targets;
}

bool WriteOut(const CommandRun& run, const std::string& path, const std::vector<uint8_t>& bytes,
              int& failure) {
    const WriteResult written = run.host.disk.WriteFile(path, bytes);
    if (written) return true;
    failure = run.Fail(kExitFileError, path + ": " + written.Reason());
    return false;
}

// Fetches one variable; the GET_INTERLEAVE_DELAY pause follows, as on the main screen.
bool Fetch(CalcSession& calc, const ListedVariable& v, CountedBlock& data) {
    const std::string full = FullName(v.folder, v.entry.name);
    calc.ProgressFor(full);
    if (!GetVariableData(calc.program, {0, v.entry.type, full}, data)) return false;
    Delay(calc.program, calc.program.config.get_interleave_delay);
    return true;
}

int GetSeparately(CommandRun& run, CalcSession& calc, const std::vector<ListedVariable>& chosen) {
    int failure = kExitOk;
    const auto targets = SeparateTargets(run, chosen, failure);
    if (!targets) return failure;
    for (size_t i = 0; i < chosen.size(); ++i) {
        CountedBlock data;
        if (!Fetch(calc, chosen[i], data)) return calc.LinkFailure();
        const ListedVariable& v = chosen[i];
        const auto file = WriteSingleFile(v.folder, v.entry.name, v.entry.type, data.bytes());
        if (!WriteOut(run, (*targets)[i], file, failure)) return failure;
        run.Note((*targets)[i]);
    }
    return kExitOk;
}

int GetAsGroup(CommandRun& run, CalcSession& calc, const std::vector<ListedVariable>& chosen) {
    const std::string& path = run.invocation.group_file;
    const std::string target = InFolder(run.invocation.output_dir, path);
    if (const auto refused = run.RefuseExisting(target)) return *refused;
    std::vector<CountedBlock> blocks(chosen.size());
    std::vector<TiGroupEntry> entries;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (!Fetch(calc, chosen[i], blocks[i])) return calc.LinkFailure();
        if (i == 0 || chosen[i].folder != chosen[i - 1].folder) {
            entries.push_back({chosen[i].folder, var_type::kFolder, {}});
        }
        entries.push_back({chosen[i].entry.name, chosen[i].entry.type, blocks[i].bytes()});
    }
    const auto group = WriteGroupFile(entries);
    if (!group) {
        return run.Fail(kExitConflict, "a group file holds 255 entries at most; these are " +
                                            std::to_string(entries.size()));
    }
    int failure = kExitOk;
    if (!WriteOut(run, target, *group, failure)) return failure;
    run.Note(target);
    return kExitOk;
}

// What a send takes from the files: every variable, read whole and checked.
struct Outgoing {
    VarName folder{};
    VarName name{};
    uint8_t type = 0;
    std::vector<uint8_t> data;
};

std::optional<std::vector<Outgoing>> ReadOutgoing(const CommandRun& run, int& failure) {
    std::vector<Outgoing> outgoing;
    for (const std::string& path : run.invocation.operands) {
        const auto file = ReadCalculatorFile(run, path);
        if (!file) return failure = kExitFileError, std::nullopt;
        if (file->IsBackup()) {
            failure = run.Fail(kExitUsage, path + ": a backup file ('kelmo restore' sends it)");
            return std::nullopt;
        }
        const bool placed = IsSingleVariableFile(file->contents) && !run.invocation.folder.empty();
        for (const FileVariable& v : VariablesOf(file->contents)) {
            if (v.item->state != TiItemState::Read) {
                failure = run.Fail(kExitFileError, path + ": " + PrintableName(v.item->name) +
                                                        " is damaged; nothing sent");
                return std::nullopt;
            }
            const VarName folder = placed ? MakeVarName(run.invocation.folder) : v.folder;
            outgoing.push_back({folder, v.item->name, v.item->type, v.item->data});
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
        if (exists(o)) existing.push_back(PrintableName(o.folder) + "\\" + PrintableName(o.name));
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
    const auto listed = calc.ConnectAndReadDirectory(failure);
    if (!listed) return failure;
    if (run.io.out_is_terminal) run.io.out(kListingHeader);
    for (const ListedVariable& v : *listed) {
        run.io.out(ListingLine(v.folder, v.entry.name, v.entry.type, static_cast<uint32_t>(v.entry.size)));
    }
    return kExitOk;
}

int GetVariables(CommandRun& run) {
    CalcSession calc(run);
    int failure = kExitOk;
    const auto listed = calc.ConnectAndReadDirectory(failure);
    if (!listed) return failure;
    const auto chosen = ChooseVariables(run, *listed, failure);
    if (!chosen) return failure;
    return run.invocation.group_file.empty() ? GetSeparately(run, calc, *chosen)
                                             : GetAsGroup(run, calc, *chosen);
}

int SendFiles(CommandRun& run) {
    int failure = kExitOk;
    auto outgoing = ReadOutgoing(run, failure);
    if (!outgoing) return failure;
    CalcSession calc(run);
    const auto listed = calc.ConnectAndReadDirectory(failure);
    if (!listed) return failure;
    if (!ResolveConflicts(run, *listed, *outgoing, failure)) return failure;
    for (const Outgoing& o : *outgoing) {
        const std::string full = FullName(o.folder, o.name);
        calc.ProgressFor(full);
        if (!SendVariableData(calc.program, {ListedSize(o.data.size()), o.type, full}, o.data)) {
            return calc.LinkFailure();
        }
        run.Note(full);
    }
    return kExitOk;
}

}  // namespace kelmo::cli
