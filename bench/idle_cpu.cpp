// Idle CPU of kelmo waiting for input: the program runs in a pseudo-terminal of its own, and
// after it has settled its CPU time over the measured span is read from /proc.
// Goal: under 0.2 % of one core.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// User and system time of the process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Reads and drops what the program writes, for the given time.
void Drain(int fd, Clock::duration span) {
    const auto end = Clock::now() + span;
    char buffer[4096];
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (poll(&p, 1, static_cast<int>(left.count()) + 1) > 0 &&
            read(fd, buffer, sizeof buffer) <= 0)
            return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        execl(KELMO_BINARY, KELMO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    Drain(master, std::chrono::seconds(1));
    const long before = CpuTicks(pid);
    const auto start = Clock::now();
    Drain(master, std::chrono::seconds(seconds));
    const long after = CpuTicks(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double percent = 100.0 * static_cast<double>(after - before) /
                           static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    std::printf("idle CPU of kelmo: %.3f %% of one core over %.1f s (goal: under 0.2 %%)\n",
                percent, wall);
    const char f10[] = "\x1b[21~";
    if (write(master, f10, sizeof f10 - 1) < 0) kill(pid, SIGTERM);
    Drain(master, std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}
