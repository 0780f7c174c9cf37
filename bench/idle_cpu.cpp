// kelmo on its main screen in a pseudo-terminal of its own (the users' front end, the built-in
// virtual TI-92 on LPT1), measured from /proc once it has settled:
//
//   kelmo_idle_cpu [idle | motion] [seconds]   (both without a word; 10 s each by default)
//
// idle: CPU while it waits for input. Goal: under 0.2 % of one core.
// motion: the pointer moved across the main screen, 50 mouse reports a second, one cell each;
// CPU, and wake-ups (the times the program went to sleep) per report. Goal: at most 0.3 % of
// one core and 1.1 wake-ups a report. The same reports to a bare loop that sleeps in ppoll,
// reads each and writes a pointer's 20 bytes give this machine's floor beside it.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "tests/platform/terminal/pty_program.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kMotionReportsPerSecond = 50;

class BenchFolder {
  public:
    BenchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "kelmo-idle-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path_ = name;
        std::ofstream(path_ + "/kelmo!.ini") << "LPT1_DEVICE=virtual\n";
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct Span {
    double cpu_percent = 0;
    long wake_ups = 0;
};

// What the program cost over `seconds` while `drive` ran (it returns once the span is over).
template <typename Drive>
Span Measure(kelmo::test::PtyProgram& program, int seconds, Drive drive) {
    const kelmo::test::ProcessCounts before = program.Counts();
    const auto start = Steady::now();
    drive(start + std::chrono::seconds(seconds));
    const kelmo::test::ProcessCounts after = program.Counts();
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    return {100.0 * static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9 / wall,
            after.voluntary_switches - before.voluntary_switches};
}

// An SGR mouse report of the pointer moved, no button held, to a cell (from 0).
std::string MotionTo(int column, int row) {
    return "\x1b[<35;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + "M";
}

void RunIdle(kelmo::test::PtyProgram& program, int seconds) {
    const Span span = Measure(
        program, seconds, [&](Steady::time_point end) { program.ReadFor(end - Steady::now()); });
    std::printf(
        "idle CPU of kelmo: %.3f %% of one core over %d s, %ld wake-ups "
        "(goal: under 0.2 %%)\n",
        span.cpu_percent, seconds, span.wake_ups);
}

// Back and forth along a row of the panels and the buttons between them; the reports a second
// and the wake-ups a report.
std::pair<Span, double> DriveMotion(kelmo::test::PtyProgram& program, int seconds) {
    long reports = 0;
    const Span span = Measure(program, seconds, [&](Steady::time_point end) {
        const auto interval = std::chrono::microseconds(1'000'000 / kMotionReportsPerSecond);
        for (auto next = Steady::now(); next < end; next += interval) {
            program.ReadFor(next - Steady::now());
            const int step = static_cast<int>(reports % 140);
            program.Send(MotionTo(step < 70 ? 5 + step : 145 - step, 12));
            ++reports;
        }
    });
    return {span, static_cast<double>(span.wake_ups) / static_cast<double>(reports)};
}

void RunMotion(kelmo::test::PtyProgram& program, int seconds) {
    const auto [span, wake_ups] = DriveMotion(program, seconds);
    std::printf(
        "pointer motion on the main screen, %d reports/s: %.3f %% of one core, "
        "%.2f wake-ups a report (goal: at most 0.3 %% and 1.1)\n",
        kMotionReportsPerSecond, span.cpu_percent, wake_ups);
    kelmo::test::PtySetup setup;
    setup.binary = "/proc/self/exe";
    setup.args = {"--bare-loop"};
    kelmo::test::PtyProgram bare(setup);
    bare.ReadFor(std::chrono::milliseconds(300));
    const auto [floor, floor_wake_ups] = DriveMotion(bare, seconds);
    std::printf(
        "the same to a bare ppoll, read and write loop: %.3f %% of one core, "
        "%.2f wake-ups a report\n",
        floor.cpu_percent, floor_wake_ups);
}

// The least a program can do per report: sleep until it comes, read it, write a pointer move.
[[noreturn]] void BareLoop() {
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    constexpr std::string_view kPointerMove = "\x1b[13;59H\x1b[43m \x1b[44m ";
    char buffer[4096];
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        ppoll(&p, 1, nullptr, nullptr);
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) _exit(0);
        if (write(STDOUT_FILENO, kPointerMove.data(), kPointerMove.size()) < 0) _exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--bare-loop") BareLoop();
    std::string_view which;
    int seconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "idle" || arg == "motion") {
            which = arg;
        } else if (std::atoi(argv[i]) > 0) {
            seconds = std::atoi(argv[i]);
        } else {
            std::fputs("Usage: kelmo_idle_cpu [idle | motion] [seconds]\n", stderr);
            return 2;
        }
    }
    const BenchFolder folder;
    kelmo::test::PtySetup setup;
    setup.binary = KELMO_BINARY;
    setup.folder = folder.path();
    kelmo::test::PtyProgram program(setup);
    if (!program.Started()) {
        std::perror("forkpty");
        return 1;
    }
    if (!program.ReadUntil(
            [](const std::string& shown) { return shown.find("TI92") != shown.npos; })) {
        std::fputs("kelmo did not show its main screen\n", stderr);
        return 1;
    }
    program.ReadFor(std::chrono::seconds(1));
    if (which.empty() || which == "idle") RunIdle(program, seconds);
    if (which.empty() || which == "motion") RunMotion(program, seconds);
    return 0;
}
