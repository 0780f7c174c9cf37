// kelmo_vcalc_throughput: an 8 KB variable sent to and fetched from kelmo-vcalc, paced at 9600
// baud on a pseudo-terminal, through the real serial driver on the real clock. Prints the
// effective bytes per second of each direction against the line's 960 bytes a second, and the
// CPU time the program spent per byte.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>

#include "archive/variable.h"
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
    void WaitUntil(Host& host, Nanos deadline) override {
        const Nanos now = host.Now();
        if (deadline <= now) return;
        const Nanos nap = std::min<Nanos>(deadline - now, 1'000'000);
        const timespec ts{0, static_cast<long>(nap)};
        nanosleep(&ts, nullptr);
    }
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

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

template <class Step>
bool Measure(const char* what, Step step) {
    const double cpu_start = CpuSeconds();
    const SystemClock wall;  // starts at 0 now
    const bool ok = step();
    const double seconds = double(wall.Now()) / 1e9;
    const double cpu = CpuSeconds() - cpu_start;
    if (!ok) {
        std::printf("%-5s failed\n", what);
        return false;
    }
    const double rate = double(kVariableBytes) / seconds;
    std::printf("%-5s %6.0f bytes/s (%.0f %% of the line's %.0f), %.2f us CPU per byte\n", what,
                rate, 100.0 * rate / kLineBytesPerSecond, kLineBytesPerSecond,
                1e6 * cpu / double(kVariableBytes));
    return true;
}

int Run() {
    test::VcalcProcess vcalc({"--pace"});
    const std::string path = vcalc.FirstLine();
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
    mapping.devices[kCom1 - 1] = path;
    host.ports.Map(mapping, clock, nullptr);
    InstallTimer(program);
    ReadPortTable(program, program.cable);
    SelectPort(program, program.cable, kCom1);
    ResetLines(program, program.cable);

    VarEntry sent = BigVariable(program.devices.heap);
    VarEntry fetched;
    fetched.folder = sent.folder;
    fetched.name = sent.name;
    fetched.type = sent.type;
    fetched.size = sent.size;
    const bool ok = Measure("send", [&] { return SendVariable(program, sent); }) &&
                    Measure("get", [&] { return GetVariable(program, fetched); });
    RestoreTimer(program);
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace kelmo

int main() { return kelmo::Run(); }
