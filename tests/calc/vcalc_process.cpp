/*
 * Runs kelmo-vcalc as a child with its standard output on a pipe, and bounds the waits for its
 * output and its exit by a deadline, so a silent child cannot hang a test. The destructor kills
 * and reaps a child whose exit was not collected.
 */
#include "tests/calc/vcalc_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>

extern char** environ;

namespace kelmo::test {
namespace {

using Steady = std::chrono::steady_clock;

Steady::time_point PatienceEnds() {
    return Steady::now() + std::chrono::milliseconds(kVcalcPatienceMs);
}

int MsLeft(Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    // Never negative, because poll takes a negative timeout as waiting without end.
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

std::vector<uint8_t> ReadUntil(int fd,
                               const std::function<bool(const std::vector<uint8_t>&)>& done) {
    std::vector<uint8_t> bytes;
    const auto deadline = PatienceEnds();
    while (!done(bytes)) {
        pollfd p{fd, POLLIN, 0};
        // All reads share one deadline, so bytes that trickle in do not extend the wait. What was
        // read so far is returned even when `done` was never met.
        if (poll(&p, 1, MsLeft(deadline)) <= 0) break;
        uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

VcalcProcess::VcalcProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), KELMO_VCALC_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, KELMO_VCALC_PATH, &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the pipe would not report its end after the child exits.
    close(out[1]);
    stdout_ = out[0];
}

VcalcProcess::~VcalcProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
}

std::string VcalcProcess::FirstLine() {
    const auto bytes = ReadUntil(stdout_, [](const std::vector<uint8_t>& b) {
        return std::find(b.begin(), b.end(), '\n') != b.end();
    });
    const std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find('\n'));
}

std::optional<int> VcalcProcess::StopWith(int signal) {
    kill(pid_, signal);
    return Exited();
}

std::optional<int> VcalcProcess::Exited() {
    const auto deadline = PatienceEnds();
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (MsLeft(deadline) == 0) return std::nullopt;
        // Polling no descriptors is just a sleep of 5 ms.
        poll(nullptr, 0, 5);
    }
    // The child is reaped and its number may be reused, so the destructor must not signal it.
    pid_ = -1;
    return status;
}

int OpenSerial(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
        // Raw mode keeps the terminal from echoing or translating the binary bytes.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

}  // namespace kelmo::test
