// A full backup (the virtual TI-92's largest image) fetched and sent back over the virtual
// two-wire cable through the program's own backup exchanges. Bytes per second are in wall
// time, CPU per backup byte is the cpu_per_byte counter; the clock is virtual, so the figures
// are the program's own cost and the lockstep calculator's.
#include <benchmark/benchmark.h>

#include <memory>

#include "archive/backup.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "platform/headless/headless_frontend.h"
#include "shell/program.h"

namespace kelmo {
namespace {

constexpr uint8_t kLpt1 = 5;

struct FullCalculator {
    FullCalculator() {
        PortMapping mapping;
        for (auto& d : mapping.devices) d = "";
        mapping.devices[kLpt1 - 1] = std::string(kVirtualDevice);
        host.ports.Map(mapping, clock,
                       [] { return std::make_unique<calc::VirtualTi92>(calc::FullMemory()); });
        ReadPortTable(program, program.cable);
        SelectPort(program, program.cable, kLpt1);
        ResetLines(program, program.cable);
    }

    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host{clock, frontend, console, Disk{}};
    Program program{host};
    const std::vector<uint8_t> image = calc::EncodeImage(calc::FullMemory());
};

void ReportBackup(benchmark::State& state, size_t backup_bytes) {
    const auto bytes =
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(backup_bytes);
    state.SetBytesProcessed(bytes);
    state.counters["backup_bytes"] = double(backup_bytes);
    state.counters["cpu_per_byte"] = benchmark::Counter(
        double(bytes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GetFullBackup(benchmark::State& state) {
    FullCalculator b;
    for (auto _ : state) {
        FetchedBackup backup;
        if (!FetchBackup(b.program, backup).ok()) state.SkipWithError("link error");
    }
    ReportBackup(state, b.image.size());
}
BENCHMARK(BM_GetFullBackup)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SendFullBackup(benchmark::State& state) {
    FullCalculator b;
    for (auto _ : state) {
        if (!SendBackupData(b.program, b.image).ok()) state.SkipWithError("link error");
    }
    ReportBackup(state, b.image.size());
}
BENCHMARK(BM_SendFullBackup)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace kelmo
