#include "cli/run.h"

#include <cerrno>

#include "platform/host.h"

namespace kelmo::cli {

int CommandRun::Fail(int code, std::string_view message) const {
    io.err("kelmo: " + std::string(message));
    return code;
}

namespace {

constexpr std::string_view kExists = "exists (--overwrite replaces it): ";

}  // namespace

std::optional<int> CommandRun::RefuseExisting(const std::string& path) const {
    if (invocation.overwrite || !host.disk.Exists(path)) return std::nullopt;
    return Fail(kExitConflict, std::string(kExists) + path);
}

std::optional<int> CommandRun::Write(const std::string& path,
                                     const std::vector<uint8_t>& bytes) const {
    const Replace replace = invocation.overwrite ? Replace::Allowed : Replace::Never;
    const WriteResult written = host.disk.WriteFile(path, bytes, replace);
    if (written) return std::nullopt;
    if (replace == Replace::Never && written.error == EEXIST) {
        return Fail(kExitConflict, std::string(kExists) + path);
    }
    return Fail(kExitFileError, path + ": " + written.Reason());
}

void CommandRun::Note(std::string_view message) const {
    if (!invocation.quiet && io.err_is_terminal) io.err(message);
}

}  // namespace kelmo::cli
