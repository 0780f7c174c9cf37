// Reading the directory of a full calculator (32 folders of 95 variables, the list's
// capacities) over the virtual two-wire cable, as the TI92 dir command does it: the search,
// the listing and the panel drawn. Wall time is the figure shown; the CPU column is the
// process's CPU time; both as the median of several runs. The clock is virtual, so no wait of
// the protocol costs wall time: the figures are the program's own cost and the lockstep
// calculator's.
#include <benchmark/benchmark.h>

#include "archive/calc_directory.h"
#include "calc/demo_memory.h"
#include "link/packet.h"
#include "linked_program.h"

namespace kelmo {
namespace {

struct FullCalculator : bench::LinkedProgram {
    FullCalculator() : LinkedProgram(calc::GridMemory(kMaxFolders, kMaxFolderSlots - 1)) {
        InitArchiveList(program);
        InitCalcList(program);
    }
};

void BM_DirectoryOfAFullCalculator(benchmark::State& state) {
    FullCalculator bench;
    for (auto _ : state) {
        DirectoryCommand(bench.program);
        if (!bench.program.calc_dir_valid) state.SkipWithError("link error");
    }
    state.counters["entries"] = double(kMaxFolders * kMaxFolderSlots);
}
BENCHMARK(BM_DirectoryOfAFullCalculator)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kelmo
