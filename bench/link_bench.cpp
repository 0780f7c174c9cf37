// kelmo_link_bench: the link as the user gets it. Each figure comes from a child process on a
// pseudo-terminal of its own, built as kelmo builds itself: the terminal session (the users'
// front end on the real clock), the Program and its start-up from a kelmo!.ini naming the
// port, the cable drivers and their waits. The parent plays the terminal and reads nothing but
// the figures.
//
//   kelmo_link_bench [serial | directory | two-wire | backup]   (all four without an argument)
//
// serial: an 8 KB variable fetched from and sent to kelmo-vcalc --pace on a pseudo-terminal
// (a 9600-baud line: 960 bytes a second). directory: the built-in virtual TI-92 on LPT1 with
// a full calculator (32 folders of 95 variables); two-wire: a 64 KB variable both ways there.
// backup: the fullest memory's backup fetched from kelmo-vcalc --pace and sent back.
// Each line gives the wall time, bytes a second (and the share of the line's rate where there
// is one), CPU time per byte and system calls per byte.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/backup.h"
#include "archive/calc_directory.h"
#include "archive/variable.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "lists/var_list.h"
#include "platform/terminal/terminal_session.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "tests/calc/vcalc_process.h"
#include "tests/rig/syscall_counter.h"

namespace kelmo {
namespace {

constexpr double kSerialLineBytesPerSecond = 960.0;
constexpr size_t kSerialBytes = 8 * 1024;
// The largest data packet holds 65535 bytes: the 4 leading bytes and the variable's own.
constexpr size_t kTwoWireBytes = 65535 - calc::kLeadingBytes;

// ---- what the child measures ---------------------------------------------------------------

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs one operation and writes its figures as a line to `out`.
// `count` things (bytes, or directory entries: `unit`) moved; the line's rate, 0 for none.
void Measure(FILE* out, const char* what, size_t count, const char* unit, double line_rate,
             const std::function<bool()>& run) {
    const test::SyscallCounter syscalls("raw_syscalls/sys_enter");
    const int64_t calls_before = syscalls.Count();
    const double cpu_before = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu_before;
    const int64_t calls = syscalls.Count() - calls_before;
    if (!ok) {
        std::fprintf(out, "%-22s failed after %.3f s\n", what, seconds);
        std::fflush(out);
        return;
    }
    const double rate = double(count) / seconds;
    std::string share = line_rate > 0 ? " (" + std::to_string(int(100.0 * rate / line_rate + 0.5)) +
                                            " % of " + std::to_string(int(line_rate)) + ")"
                                      : "";
    std::fprintf(out, "%-22s %8.3f s %9.0f %s/s%-13s %7.3f us CPU/%s %7.3f syscalls/%s\n", what,
                 seconds, rate, unit, share.c_str(), 1e6 * cpu / double(count), unit,
                 calls < 0 ? -1.0 : double(calls) / double(count), unit);
}

VarEntry EntryFor(const char* name, size_t bytes) {
    VarEntry entry;
    entry.folder = MakeVarName("main");
    entry.name = MakeVarName(name);
    entry.type = var_type::kText;
    entry.size = static_cast<int32_t>(bytes);
    return entry;
}

using Scenario = std::function<void(Program&, FILE*)>;

void SerialScenario(Program& p, FILE* out) {
    VarEntry entry = EntryFor("big", kSerialBytes);
    Measure(out, "serial get 8 KB", kSerialBytes, "B", kSerialLineBytesPerSecond,
            [&] { return GetVariable(p, entry); });
    entry.name = MakeVarName("copy");
    Measure(out, "serial send 8 KB", kSerialBytes, "B", kSerialLineBytesPerSecond,
            [&] { return SendVariable(p, entry); });
    entry.data.Release();
}

void BackupScenario(Program& p, FILE* out) {
    const size_t image = calc::EncodeImage(calc::FullMemory()).size();
    FetchedBackup backup;
    std::vector<uint8_t> bytes;
    Measure(out, "serial backup get", image, "B", kSerialLineBytesPerSecond, [&] {
        if (!FetchBackup(p, backup).ok()) return false;
        bytes = BackupBytes(backup);
        return bytes.size() == image;
    });
    Measure(out, "serial backup send", image, "B", kSerialLineBytesPerSecond,
            [&] { return SendBackupData(p, bytes).ok(); });
}

void DirectoryScenario(Program& p, FILE* out) {
    constexpr size_t kEntries = 32 * 95;
    for (int run = 1; run <= 3; ++run) {
        Measure(out, "two-wire directory", kEntries, "entry", 0, [&] {
            DirectoryCommand(p);
            return p.calc_dir_valid;
        });
    }
}

void TwoWireScenario(Program& p, FILE* out) {
    VarEntry entry = EntryFor("big", kTwoWireBytes);
    for (int run = 1; run <= 3; ++run) {
        entry.data.Release();
        Measure(out, "two-wire get 64 KB", kTwoWireBytes, "B", 0,
                [&] { return GetVariable(p, entry); });
    }
    // Under its own name: the calculator has no room for a second copy.
    for (int run = 1; run <= 3; ++run) {
        Measure(out, "two-wire send 64 KB", kTwoWireBytes, "B", 0,
                [&] { return SendVariable(p, entry); });
    }
    entry.data.Release();
}

// In the child: kelmo's own start-up in `dir`, then the scenario; figures go to `out_fd`.
[[noreturn]] void RunChild(const std::string& dir, const Scenario& scenario, int out_fd) {
    FILE* out = fdopen(out_fd, "w");
    std::string error;
    if (chdir(dir.c_str()) != 0) _exit(3);
    const auto session = TerminalSession::Open(error);
    if (!session) {
        std::fprintf(out, "no terminal: %s\n", error.c_str());
        _exit(1);
    }
    {
        Program program(session->host());
        if (const auto fatal = StartUp(program)) {
            std::fprintf(out, "start-up failed: %s\n", fatal->c_str());
        } else {
            scenario(program, out);
            ShutDown(program);
        }
        session->frontend().Restore();
    }
    std::fclose(out);
    _exit(0);
}

// ---- the parent: the terminal, the calculator's files, the child ---------------------------

// The bench's files: the calculators' memories, kelmo!.ini and the log.
class BenchDir {
  public:
    BenchDir() {
        std::string name = (std::filesystem::temp_directory_path() / "kelmo-bench-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~BenchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Reads and drops what the child draws until it ends; then hands over its figures.
std::string RunOnPty(const std::string& dir, const Scenario& scenario) {
    int figures[2];
    if (pipe(figures) != 0) return "pipe failed\n";
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return "forkpty failed\n";
    if (pid == 0) {
        close(figures[0]);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        RunChild(dir, scenario, figures[1]);
    }
    close(figures[1]);
    std::string text;
    char buffer[4096];
    for (bool open = true; open;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {figures[0], POLLIN, 0}};
        poll(fds, 2, 1000);
        if ((fds[0].revents & POLLIN) && read(master, buffer, sizeof buffer) <= 0) fds[0].fd = -1;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(figures[0], buffer, sizeof buffer);
            if (n > 0) text.append(buffer, size_t(n));
            open = n > 0;
        }
    }
    close(figures[0]);
    close(master);
    waitpid(pid, nullptr, 0);
    return text;
}

calc::CalcMemory WithBigText(calc::CalcMemory memory, size_t bytes) {
    std::vector<uint8_t> data(calc::kLeadingBytes + bytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
    memory.folders[0].variables.push_back({"big", var_type::kText, std::move(data)});
    return memory;
}

void WriteImage(const std::string& path, const calc::CalcMemory& memory) {
    const std::vector<uint8_t> image = calc::EncodeImage(memory);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

void WriteIni(const std::string& dir, const std::string& text) {
    std::ofstream(dir + "/kelmo!.ini") << text;
}

// kelmo-vcalc paced at 9600 baud on COM1, starting from `memory`.
int RunSerial(const BenchDir& dir, const calc::CalcMemory& memory, const Scenario& scenario) {
    WriteImage(dir / "serial.img", memory);
    test::VcalcProcess vcalc({"--pace", "--memory", dir / "serial.img"});
    const std::string path = vcalc.FirstLine();
    if (path.empty()) {
        std::fputs("kelmo-vcalc did not start\n", stderr);
        return 1;
    }
    WriteIni(dir.path(), "COM1_DEVICE=" + path + "\nDEFAULT_PORT=1\nJOKE_RANGE=0\n");
    std::fputs(RunOnPty(dir.path(), scenario).c_str(), stdout);
    return 0;
}

int RunSerialVariable(const BenchDir& dir) {
    return RunSerial(dir, WithBigText(calc::CalcMemory{}, kSerialBytes), SerialScenario);
}

int RunSerialBackup(const BenchDir& dir) {
    return RunSerial(dir, calc::FullMemory(), BackupScenario);
}

// The built-in calculator on LPT1, starting from `memory`.
void RunTwoWire(const BenchDir& dir, const calc::CalcMemory& memory, const Scenario& scenario) {
    WriteImage(dir / "memory.img", memory);
    WriteIni(dir.path(),
             "LPT1_DEVICE=virtual\nDEFAULT_PORT=5\nJOKE_RANGE=0\n"
             "VIRTUAL_TI92_MEMORY=" +
                 dir / "memory.img" + "\n");
    std::fputs(RunOnPty(dir.path(), scenario).c_str(), stdout);
}

int RunDirectory(const BenchDir& dir) {
    calc::CalcMemory grid = calc::GridMemory(kMaxFolders, kMaxFolderSlots - 1);
    grid.folders[0].name = "main";  // a memory file has a main folder
    RunTwoWire(dir, grid, DirectoryScenario);
    return 0;
}

int RunTwoWireVariable(const BenchDir& dir) {
    RunTwoWire(dir, WithBigText(calc::CalcMemory{}, kTwoWireBytes), TwoWireScenario);
    return 0;
}

}  // namespace
}  // namespace kelmo

int main(int argc, char** argv) {
    using Run = int (*)(const kelmo::BenchDir&);
    const std::pair<std::string_view, Run> kRuns[] = {{"serial", kelmo::RunSerialVariable},
                                                      {"directory", kelmo::RunDirectory},
                                                      {"two-wire", kelmo::RunTwoWireVariable},
                                                      {"backup", kelmo::RunSerialBackup}};
    const std::string_view which = argc > 1 ? argv[1] : "";
    const bool known = std::any_of(std::begin(kRuns), std::end(kRuns),
                                   [&](const auto& run) { return run.first == which; });
    if (argc > 2 || (!which.empty() && !known)) {
        std::fputs("Usage: kelmo_link_bench [serial | directory | two-wire | backup]\n", stderr);
        return 2;
    }
    const kelmo::BenchDir dir;
    int status = 0;
    for (const auto& [name, run] : kRuns) {
        if (which.empty() || which == name) status |= run(dir);
    }
    return status;
}
