// The calculator end of a shell command: the program's state set up from kelmo!.ini and the
// command's link options, the link's events turned into a progress line on standard error, and
// the link error turned into the command's exit code.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/group_backup.h"
#include "cli/run.h"
#include "formats/packet_format.h"
#include "shell/program.h"

namespace kelmo::cli {

class CalcSession {
public:
    explicit CalcSession(CommandRun& run);
    CalcSession(const CalcSession&) = delete;
    CalcSession& operator=(const CalcSession&) = delete;

    // Reads the settings, selects the port and finds the calculator (unless told not to: the
    // exchanges that begin by resetting the lines); the exit code of a failure, with its
    // message given.
    enum class Search : uint8_t { kFirst, kNone };
    std::optional<int> Connect(Search search = Search::kFirst);
    // Connect, then the calculator's variables; none, with the failure's exit code, when
    // either fails.
    std::optional<std::vector<ListedVariable>> ConnectAndReadDirectory(int& failure);
    // Connect, then the directory's entries as the calculator lists them, folders included.
    std::optional<std::vector<DirectoryEntry>> ConnectAndReadEntries(int& failure);

    // The exit code and message for the link error now set.
    int LinkFailure();
    // The progress line shows `what` for the data packets that follow.
    void ProgressFor(std::string what) { progress_name_ = std::move(what); }
    // A progress line of its own: `done` bytes of `total` (0 when not known) have moved.
    void ShowProgress(uint32_t done, uint32_t total, bool final);
    bool WantsProgress() const noexcept;

    Program program;

private:

    CommandRun& run_;
    std::string progress_name_;
    Nanos progress_start_ = 0;
    Nanos progress_shown_ = 0;
};

// The chosen variables fetched into one group file of the model at `target` (more files when
// they take more than 255 entries), its comment saying what `kind` it is.
int GetIntoGroup(CommandRun& run, CalcSession& calc, std::span<const ListedVariable> chosen,
                 const std::string& target, GroupKind kind);
// Every variable but the Flash applications into one group file at `target`: the backup of a
// model that keeps no backup image.
int GetEveryVariable(CommandRun& run, CalcSession& calc, const std::string& target);

}  // namespace kelmo::cli
