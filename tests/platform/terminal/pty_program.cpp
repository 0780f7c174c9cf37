/*
 * Runs a program as a child on a new pseudo-terminal and plays the terminal for it. The
 * constructor forks and executes; after that all output comes in through ReadOnce, which appends
 * it to one growing buffer and answers device attribute queries found there. Queries are therefore
 * answered only while the caller is in ReadUntil or ReadFor, or while the destructor drains the
 * program. The counts come from /proc, apart from the terminal.
 */
#include "tests/platform/terminal/pty_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kelmo::test {
namespace {

constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// A field of /proc/PID/status, such as "voluntary_ctxt_switches".
long StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The colon is part of the match, so a longer field name with the same beginning is not
        // taken. atol skips the blanks before the number.
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return 0;
}

// Time the process has run on a CPU, in nanoseconds (the scheduler's own count, finer than
// the clock ticks of /proc/PID/stat).
long long CpuNanos(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    // Only the first number of the file is wanted; it stays 0 when the file cannot be read.
    long long on_cpu = 0;
    schedstat >> on_cpu;
    return on_cpu;
}

}  // namespace

PtyProgram::PtyProgram(const PtySetup& setup) : device_attributes_(setup.device_attributes) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(setup.columns);
    size.ws_row = static_cast<unsigned short>(setup.rows);
    size.ws_xpixel = static_cast<unsigned short>(setup.pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(setup.pixel_height);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    // The parent leaves here, and so does a failed fork with -1, which Started reports. Everything
    // below runs in the child alone, with the new terminal as its standard streams.
    if (pid_ != 0) return;
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    if (!setup.folder.empty()) setenv("XDG_STATE_HOME", setup.folder.c_str(), 1);
    // putenv keeps the pointer instead of copying, which is fine as setup lives until execv.
    // Coming last, these entries win over the ones set above.
    for (const std::string& assignment : setup.env) putenv(const_cast<char*>(assignment.c_str()));
    if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(setup.binary.c_str())};
    for (const std::string& arg : setup.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Runs after the chdir, so a relative path to the binary is looked up from setup.folder.
    execv(setup.binary.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers the child has
    // copied from the parent.
    _exit(127);
}

// The program is read from while it ends, so that a write of its own cannot hold it up; one
// that does not end on SIGTERM within the patience is killed.
PtyProgram::~PtyProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > give_up) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            // Once the terminal is closed ReadOnce returns at once, and the short sleep keeps the
            // loop from spinning until the process is gone.
            if (!ReadOnce(std::chrono::milliseconds(10))) usleep(1000);
        }
    }
    if (master_ >= 0) close(master_);
}

void PtyProgram::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the rest is tried again; on an error it is
        // dropped.
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

bool PtyProgram::ReadOnce(std::chrono::milliseconds wait) {
    pollfd p{master_, POLLIN, 0};
    // A timeout also returns true: false is kept for a terminal that has closed.
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    AnswerQueries();
    return true;
}

void PtyProgram::AnswerQueries() {
    if (device_attributes_.empty()) return;
    // The search goes on behind the last query answered, so none is answered twice. A query split
    // over two reads, "\x1b[" and then "c", is still found because the buffer keeps the first
    // half.
    for (size_t at;
         (at = output_.find(kDeviceAttributesQuery, queries_seen_)) != std::string::npos;) {
        queries_seen_ = at + kDeviceAttributesQuery.size();
        Send(device_attributes_);
    }
}

bool PtyProgram::ReadUntil(const std::function<bool(const std::string&)>& done,
                           std::chrono::milliseconds patience) {
    using Steady = std::chrono::steady_clock;
    const auto give_up = Steady::now() + patience;
    while (!done(output_)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Steady::now());
        // Asked once more at the end, as the last read may have brought what was awaited.
        if (left.count() <= 0 || !ReadOnce(left)) return done(output_);
    }
    return true;
}

void PtyProgram::ReadFor(std::chrono::steady_clock::duration span) {
    using Steady = std::chrono::steady_clock;
    const auto end = Steady::now() + span;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now());
        // The cast rounds down, so with 0.4 ms left poll would get 0 and the loop would spin; the
        // added millisecond makes it wait, at the price of running over slightly.
        if (left.count() < 0 || !ReadOnce(left + std::chrono::milliseconds(1))) return;
        if (Steady::now() >= end) return;
    }
}

ProcessCounts PtyProgram::Counts() const {
    return {CpuNanos(pid_), StatusField(pid_, "voluntary_ctxt_switches")};
}

}  // namespace kelmo::test
