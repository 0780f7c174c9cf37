/*
 * Runs a program as a child process and collects its exit code and what it prints, either through
 * two pipes read to their end or through a pseudo-terminal that a test can watch meanwhile. Both
 * ways share one helper that spawns, one that reads and one that waits, killing a child that
 * outlives its patience. On the terminal, Signal comes before ExitCode, which reaps the child and
 * gives up its pid.
 */
#include "tests/cli/kelmo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "tests/calc/vcalc_process.h"

extern char** environ;

namespace kelmo::test {
namespace {

using Steady = std::chrono::steady_clock;

Steady::time_point PatienceEnds(int patience_ms = kVcalcPatienceMs) {
    return Steady::now() + std::chrono::milliseconds(patience_ms);
}

int MsLeft(Steady::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    // A negative timeout would make poll wait without end, so a deadline already passed counts as
    // 0.
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Starts the program in the folder with its standard output and error on the descriptors
// given, and the variables of `environment` ("NAME=value") added to this process's.
pid_t Spawn(const std::string& program, const std::string& folder, std::vector<std::string> args,
            int out_fd, int err_fd, std::vector<std::string> environment = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    args.insert(args.begin(), program);
    // argv and env hold bare pointers into these strings, which must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    for (auto& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Reads what is there; false at the end of the stream.
bool ReadSome(int fd, std::string& into) {
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    // On Linux the master of a pseudo-terminal fails with EIO once the last slave descriptor is
    // closed, so an error counts as the end too.
    if (n <= 0) return false;
    into.append(buf, static_cast<size_t>(n));
    return true;
}

std::optional<int> WaitForExit(pid_t pid, int patience_ms = kVcalcPatienceMs) {
    const auto deadline = PatienceEnds(patience_ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (MsLeft(deadline) == 0) {
            // SIGKILL cannot be caught, so the blocking waitpid gets the child's end and leaves no
            // zombie.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        poll(nullptr, 0, 5);
    }
    // A child ended by a signal is reported as shells do it: SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

KelmoResult RunKelmo(const std::string& folder, std::vector<std::string> args, int patience_ms) {
    return RunProgram(KELMO_PATH, folder, std::move(args), {}, patience_ms);
}

KelmoResult RunProgram(const std::string& program, const std::string& folder,
                       std::vector<std::string> args, std::vector<std::string> environment,
                       int patience_ms) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid =
        Spawn(program, folder, std::move(args), out[1], err[1], std::move(environment));
    // While this process holds a write end, the read end never reaches its end of stream.
    close(out[1]);
    close(err[1]);
    KelmoResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const auto deadline = PatienceEnds(patience_ms);
    int open_streams = 2;
    // Both pipes are read in one loop, since a child blocked on one full pipe would never get to
    // close the other.
    while (pid > 0 && open_streams > 0 && poll(fds, 2, MsLeft(deadline)) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            if (!ReadSome(fds[i].fd, i == 0 ? result.out : result.err)) {
                close(fds[i].fd);
                // poll passes over a negative descriptor, and so does the closing loop below.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    if (pid > 0) result.exit_code = WaitForExit(pid, patience_ms).value_or(-1);
    return result;
}

KelmoOnTerminal::KelmoOnTerminal(const std::string& folder, std::vector<std::string> args) {
    int slave = -1;
    if (openpty(&terminal_, &slave, nullptr, nullptr, nullptr) != 0) return;
    const int null_fd = open("/dev/null", O_WRONLY);
    pid_ = Spawn(KELMO_PATH, folder, std::move(args), null_fd, slave);
    close(null_fd);
    close(slave);
}

KelmoOnTerminal::~KelmoOnTerminal() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
}

bool KelmoOnTerminal::WaitForError(const std::string& text) {
    const auto deadline = PatienceEnds();
    // The search covers everything read so far, so text split over two reads is found.
    while (err_.find(text) == std::string::npos) {
        pollfd p{terminal_, POLLIN, 0};
        if (poll(&p, 1, MsLeft(deadline)) <= 0 || !ReadSome(terminal_, err_)) return false;
    }
    return true;
}

void KelmoOnTerminal::Signal(int signal) { kill(pid_, signal); }

std::optional<int> KelmoOnTerminal::ExitCode() {
    const auto code = WaitForExit(pid_);
    // The pid is reaped and may be reused, so the destructor must not kill it.
    pid_ = -1;
    while (ReadSome(terminal_, err_)) {
    }
    return code;
}

}  // namespace kelmo::test
