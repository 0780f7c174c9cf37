// Getting and sending one 64 KB variable over the virtual two-wire cable, the whole
// conversation of each. Bytes per second are in wall time; CPU time per byte is the
// cpu_per_byte counter. The clock is virtual, so the figures are the program's own cost and
// the lockstep calculator's.
#include <benchmark/benchmark.h>

#include "archive/variable.h"
#include "link/packet.h"
#include "big_variable.h"
#include "linked_program.h"

namespace kelmo {
namespace {

using bench::kVariableBytes;
using bench::OneBigVariable;

struct LinkedProgram : bench::LinkedProgram {
    LinkedProgram() : bench::LinkedProgram(OneBigVariable()) {
        entry.folder = MakeVarName("main");
        entry.name = MakeVarName("big");
        entry.type = var_type::kText;
        entry.size = static_cast<int32_t>(kVariableBytes);
    }
    VarEntry entry;
};

void ReportVariable(benchmark::State& state) {
    const auto bytes = static_cast<int64_t>(state.iterations()) * int64_t{kVariableBytes};
    state.SetBytesProcessed(bytes);
    state.counters["cpu_per_byte"] = benchmark::Counter(
        double(bytes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GetVariable64K(benchmark::State& state) {
    LinkedProgram b;
    for (auto _ : state) {
        if (!GetVariable(b.program, b.entry)) state.SkipWithError("link error");
        b.entry.data.Release();
    }
    ReportVariable(state);
}
BENCHMARK(BM_GetVariable64K)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SendVariable64K(benchmark::State& state) {
    LinkedProgram b;
    if (!GetVariable(b.program, b.entry)) state.SkipWithError("link error");
    for (auto _ : state) {
        if (!SendVariable(b.program, b.entry)) state.SkipWithError("link error");
    }
    ReportVariable(state);
    b.entry.data.Release();
}
BENCHMARK(BM_SendVariable64K)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace kelmo
