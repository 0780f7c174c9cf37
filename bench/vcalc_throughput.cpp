// kelmo_vcalc_throughput: an 8 KB variable sent to and fetched from kelmo-vcalc, paced at 9600
// baud on a pseudo-terminal, through the real serial driver on the real clock; with --backup, a
// full backup (the virtual TI-92's largest image) fetched from it and sent back instead. Prints
// the effective bytes per second of each direction against the line's 960 bytes a second, and
// the CPU time the program spent per byte.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "archive/backup.h"
#include "archive/variable.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "devices/timer.h"
#include "shell/program.h"
#include "tests/calc/vcalc_process.h"

namespace kelmo {
namespace {

constexpr uint8_t kCom1 = 1;
constexpr size_t kVariableBytes = 8 * 1024;
constexpr double kLineBytesPerSecond = 960.0;

// No screen and no input: waits sleep on the real clock.
class SleepingFrontend final : public Frontend {
  public:
    void Pump(Host&) override {}
    // May return before the deadline, since one call naps for 1 ms at most: a wait of 5 ms takes
    // several calls. The cap also keeps the nanoseconds within what timespec accepts beside zero
    // seconds.
    void WaitUntil(Host& host, Nanos deadline) override {
        const Nanos now = host.Now();
        if (deadline <= now) return;
        const Nanos nap = std::min<Nanos>(deadline - now, 1'000'000);
        const timespec ts{0, static_cast<long>(nap)};
        nanosleep(&ts, nullptr);
    }
};

// Adds user and system time of this process alone; RUSAGE_SELF leaves out child processes, so what
// they spend is not in the figure.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The data block is longer than entry.size says: it starts with calc::kLeadingBytes, which the
// size does not count. The bytes step by 7 modulo 256, so index 37 holds 259 - 256 = 3, and the
// pattern repeats only after 256 bytes.
VarEntry BigVariable(HeapTotals& heap) {
    std::vector<uint8_t> data(calc::kLeadingBytes + kVariableBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    VarEntry entry;
    entry.folder = MakeVarName("main");
    entry.name = MakeVarName("big8k");
    entry.type = var_type::kText;
    entry.size = static_cast<int32_t>(kVariableBytes);
    entry.data = CountedBlock(heap, data);
    return entry;
}

// Runs the step once and prints its rates, or only that it failed. For example, 8192 bytes in 10 s
// are 819 bytes/s, 85 % of the line's 960, and 0.08192 s of CPU time over them is 10 us per byte.
template <class Step>
bool Measure(const char* what, size_t bytes, Step step) {
    const double cpu_start = CpuSeconds();
    const SystemClock wall;  // starts at 0 now
    const bool ok = step();
    const double seconds = double(wall.Now()) / 1e9;
    const double cpu = CpuSeconds() - cpu_start;
    if (!ok) {
        std::printf("%-11s failed\n", what);
        return false;
    }
    const double rate = double(bytes) / seconds;
    std::printf("%-11s %6.0f bytes/s (%.0f %% of the line's %.0f), %.2f us CPU per byte\n", what,
                rate, 100.0 * rate / kLineBytesPerSecond, kLineBytesPerSecond,
                1e6 * cpu / double(bytes));
    return true;
}

// The order matters: the send puts the variable on the calculator that the get then asks for by
// the same folder, name and type. After a failed send the get is not tried.
bool MeasureVariable(Program& program) {
    VarEntry sent = BigVariable(program.devices.heap);
    VarEntry fetched;
    fetched.folder = sent.folder;
    fetched.name = sent.name;
    fetched.type = sent.type;
    fetched.size = sent.size;
    return Measure("send", kVariableBytes, [&] { return SendVariable(program, sent); }) &&
           Measure("get", kVariableBytes, [&] { return GetVariable(program, fetched); });
}

// The expected size comes from encoding the same full memory that VcalcArguments writes to the
// file, so a backup of another length counts as a failure. The send uses the bytes the fetch left
// behind and is skipped if the fetch fails.
bool MeasureBackup(Program& program) {
    FetchedBackup backup;
    std::vector<uint8_t> bytes;
    const size_t image = calc::EncodeImage(calc::FullMemory()).size();
    return Measure("backup get", image,
                   [&] {
                       if (!FetchBackup(program, backup).ok()) return false;
                       bytes = BackupBytes(backup);
                       return bytes.size() == image;
                   }) &&
           Measure("backup send", image, [&] { return SendBackupData(program, bytes).ok(); });
}

std::vector<std::string> VcalcArguments(bool backup, const std::string& memory_file) {
    if (!backup) return {"--pace"};
    // The file must be written before the process that is given its name starts.
    Disk().WriteFile(memory_file, calc::EncodeImage(calc::FullMemory()));
    return {"--pace", "--memory", memory_file};
}

int Run(bool backup) {
    // The process id keeps two runs at the same time from sharing a file.
    const std::string memory_file = "/tmp/kelmo-full-memory-" + std::to_string(getpid());
    test::VcalcProcess vcalc(VcalcArguments(backup, memory_file));
    const std::string path = vcalc.FirstLine();
    // Deleted ahead of the check for an empty path, so a failed start leaves no file behind.
    Disk().DeleteFile(memory_file);
    if (path.empty()) {
        std::fputs("kelmo-vcalc did not start\n", stderr);
        return 1;
    }
    SystemClock clock;
    SleepingFrontend frontend;
    CapturedConsole console;
    Host host(clock, frontend, console, Disk("/tmp"));
    Program program(host);
    PortMapping mapping;
    for (auto& device : mapping.devices) device = "";
    // Ports are numbered from 1 and the table from 0. No entry names the virtual device, so Map
    // gets no calculator factory.
    mapping.devices[kCom1 - 1] = path;
    host.ports.Map(mapping, clock, nullptr);
    InstallTimer(program);
    ReadPortTable(program, program.cable);
    SelectPort(program, program.cable, kCom1);
    ResetLines(program, program.cable);
    // The outcome is kept rather than returned at once, so that RestoreTimer also runs after a
    // failed measurement.
    const bool ok = backup ? MeasureBackup(program) : MeasureVariable(program);
    RestoreTimer(program);
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace kelmo

// Exits with 0 on success, 1 when the start or a measurement fails, and 2 for arguments it does
// not know. --backup must be the only argument.
int main(int argc, char** argv) {
    const bool backup = argc == 2 && std::strcmp(argv[1], "--backup") == 0;
    if (argc > 1 && !backup) {
        std::fputs("Usage: kelmo_vcalc_throughput [--backup]\n", stderr);
        return 2;
    }
    return kelmo::Run(backup);
}
