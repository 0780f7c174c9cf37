#include "cli/run.h"

#include "platform/host.h"

namespace kelmo::cli {

int CommandRun::Fail(int code, std::string_view message) const {
    io.err("kelmo: " + std::string(message));
    return code;
}

std::optional<int> CommandRun::RefuseExisting(const std::string& path) const {
    if (invocation.overwrite || !host.disk.Exists(path)) return std::nullopt;
    return Fail(kExitConflict, "exists (--overwrite replaces it): " + path);
}

void CommandRun::Note(std::string_view message) const {
    if (!invocation.quiet && io.err_is_terminal) io.err(message);
}

}  // namespace kelmo::cli
