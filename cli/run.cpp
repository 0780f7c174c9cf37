#include "cli/run.h"

namespace kelmo::cli {

int CommandRun::Fail(int code, std::string_view message) const {
    io.err("kelmo: " + std::string(message));
    return code;
}

void CommandRun::Note(std::string_view message) const {
    if (!invocation.quiet && io.err_is_terminal) io.err(message);
}

}  // namespace kelmo::cli
