#include "cli/run.h"

#include "cli/printable.h"
#include "platform/host.h"

namespace kelmo::cli {

int CommandRun::Fail(int code, std::string_view message) const {
    io.err("kelmo: " + std::string(message));
    return code;
}

int CommandRun::FailOn(int code, std::string_view path, std::string_view problem) const {
    return Fail(code, PrintablePath(path) + ": " + std::string(problem));
}

std::optional<int> CommandRun::RefuseExisting(const std::string& path) const {
    if (invocation.overwrite || !host.disk.Exists(path)) return std::nullopt;
    return Fail(kExitConflict, "exists (--overwrite replaces it): " + PrintablePath(path));
}

void CommandRun::Note(std::string_view message) const {
    if (!invocation.quiet && io.err_is_terminal) io.err(message);
}

void CommandRun::NoteFile(std::string_view path, std::string_view what) const {
    Note(PrintablePath(path) + (what.empty() ? "" : ": ") + std::string(what));
}

}  // namespace kelmo::cli
