// A program on a pseudo-terminal of its own, with the caller as its terminal: what the program
// writes is read from the master side, and what a terminal would send (keys, mouse reports,
// answers to its queries) is written there. The tests count its bytes, the benchmarks its CPU
// time and wake-ups.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo::test {

struct PtySetup {
    std::string binary;
    std::vector<std::string> args;
    std::string folder;            // where the program starts
    std::vector<std::string> env;  // NAME=value, over TERM=xterm-256color and LANG=C.UTF-8
    int columns = 80, rows = 25;
    int pixel_width = 0, pixel_height = 0;  // the window in pixels, 0 when not told
    // Written back whenever the program asks for the device attributes ("\x1b[c"): a sixel
    // terminal's answer, say. Nothing is answered when empty.
    std::string device_attributes;
};

// Where the process stands by /proc: its CPU time and the times it went to sleep.
struct ProcessCounts {
    long long cpu_ns = 0;
    long voluntary_switches = 0;
};

class PtyProgram {
  public:
    explicit PtyProgram(const PtySetup& setup);
    ~PtyProgram();  // ends the program with SIGTERM if it still runs
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool Started() const noexcept { return pid_ > 0; }
    pid_t Pid() const noexcept { return pid_; }
    void Send(std::string_view bytes);
    // Everything the program has written so far.
    const std::string& Output() const noexcept { return output_; }
    // Reads until `done` holds for what was written so far, or the patience runs out.
    bool ReadUntil(const std::function<bool(const std::string& output)>& done,
                   std::chrono::milliseconds patience = std::chrono::seconds(10));
    // Reads for the whole span.
    void ReadFor(std::chrono::steady_clock::duration span);
    ProcessCounts Counts() const;

  private:
    // One poll and read of at most `wait`; false when the program has closed the terminal.
    bool ReadOnce(std::chrono::milliseconds wait);
    void AnswerQueries();

    pid_t pid_ = -1;
    int master_ = -1;
    std::string device_attributes_;
    std::string output_;
    size_t queries_seen_ = 0;
};

}  // namespace kelmo::test
