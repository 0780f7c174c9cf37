// The built kelmo as a child process of a test, in a folder of the test's, with what it prints
// on standard output and standard error.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kelmo::test {

struct KelmoResult {
    int exit_code = -1;  // -1 when it did not end within the patience
    std::string out, err;
};

// Runs `kelmo ARGS...` in `folder` to its end, waiting at most `patience_ms` of wall time.
KelmoResult RunKelmo(const std::string& folder, std::vector<std::string> args,
                     int patience_ms = 10'000);
// The same for any program, with `environment` ("NAME=value") added to the test's.
KelmoResult RunProgram(const std::string& program, const std::string& folder,
                       std::vector<std::string> args, std::vector<std::string> environment = {},
                       int patience_ms = 10'000);

// kelmo running with its standard error on a pseudo-terminal, so that it shows its progress.
class KelmoOnTerminal {
public:
    KelmoOnTerminal(const std::string& folder, std::vector<std::string> args);
    ~KelmoOnTerminal();
    KelmoOnTerminal(const KelmoOnTerminal&) = delete;
    KelmoOnTerminal& operator=(const KelmoOnTerminal&) = delete;

    // Waits until standard error has shown `text`; false when it did not within the patience.
    bool WaitForError(const std::string& text);
    void Signal(int signal);
    // The exit code, after the end is waited for; none when it did not end.
    std::optional<int> ExitCode();
    const std::string& Error() const noexcept { return err_; }

private:
    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string err_;
};

}  // namespace kelmo::test
