#include "tests/judge/judge.h"

#include <sys/wait.h>

#include <cstdio>

namespace kelmo::test {

std::optional<std::string> TifilesReads(const std::string& path) {
    // The library is not the tests' to mend: its leaks do not fail the judge.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 '" TIFILES_JUDGE_PATH "' '" + path + "'";
    FILE* judge = popen(command.c_str(), "r");
    if (!judge) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, judge)) > 0;) out.append(buffer, n);
    const int status = pclose(judge);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace kelmo::test
