// A full backup (the virtual TI-92's largest image) fetched and sent back over the virtual
// two-wire cable through the program's own backup exchanges. Bytes per second are in wall
// time, CPU per backup byte is the cpu_per_byte counter; the clock is virtual, so the figures
// are the program's own cost and the lockstep calculator's.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/backup.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "linked_program.h"

namespace kelmo {
namespace {

struct FullCalculator : bench::LinkedProgram {
    FullCalculator() : LinkedProgram(calc::FullMemory()) {}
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
