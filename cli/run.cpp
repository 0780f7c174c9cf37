#include "cli/run.h"

#include <cerrno>

#include "cli/printable.h"
#include "platform/host.h"

namespace kelmo::cli {

// Every message passes through PrintableTyped as well: what is quoted already is plain text
// then, and a name that reached a message some other way (a device of kelmo!.ini, a memory
// file's name in a note) carries no control bytes to the terminal either.
int CommandRun::Fail(int code, std::string_view message) const {
    io.err("kelmo: " + PrintableTyped(message));
    return code;
}

namespace {

constexpr std::string_view kExists = "exists (--overwrite replaces it): ";

}  // namespace

int CommandRun::FailOn(int code, std::string_view path, std::string_view problem) const {
    return Fail(code, PrintablePath(path) + ": " + std::string(problem));
}

std::optional<int> CommandRun::RefuseExisting(const std::string& path) const {
    if (invocation.overwrite || !host.disk.Exists(path)) return std::nullopt;
    return Fail(kExitConflict, std::string(kExists) + PrintablePath(path));
}

std::optional<int> CommandRun::CheckTarget(const std::string& path) const {
    if (const auto refused = RefuseExisting(path)) return refused;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || host.disk.IsDirectory(path.substr(0, slash + 1)))
        return std::nullopt;
    return FailOn(kExitFileError, path, "its folder does not exist");
}

std::optional<int> CommandRun::Write(const std::string& path,
                                     const std::vector<uint8_t>& bytes) const {
    const Replace replace = invocation.overwrite ? Replace::Allowed : Replace::Never;
    const WriteResult written = host.disk.WriteFile(path, bytes, replace);
    if (written) return std::nullopt;
    if (replace == Replace::Never && written.error == EEXIST) {
        return Fail(kExitConflict, std::string(kExists) + PrintablePath(path));
    }
    return FailOn(kExitFileError, path, written.Reason());
}

void CommandRun::Note(std::string_view message) const {
    if (!invocation.quiet && io.err_is_terminal) io.err(PrintableTyped(message));
}

void CommandRun::Warn(std::string_view message) const {
    if (!invocation.quiet) io.err("kelmo: " + PrintableTyped(message));
}

void CommandRun::NoteFile(std::string_view path, std::string_view what) const {
    Note(PrintablePath(path) + (what.empty() ? "" : ": ") + std::string(what));
}

}  // namespace kelmo::cli
