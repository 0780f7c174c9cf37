// Bytes the writer sends to the terminal: a whole page, and a one-line change of it.
#include <benchmark/benchmark.h>

#include "platform/headless/headless_frontend.h"
#include "platform/terminal/screen_writer.h"

namespace kelmo {
namespace {

struct ShownHost {
    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host{clock, frontend, console, Disk("/")};
};

// A page like the main screen: title and status lines, two framed panels of names, a column
// of buttons between them.
void DrawMainLikePage(TextPage& page) {
    page.Clear(0x10);
    for (int column = 0; column < kTextColumns; ++column) {
        page.At(column, 0) = {' ', 0x70};
        page.At(column, 24) = {' ', 0x70};
    }
    // Columns 1 to 33 and 46 to 78 hold names, and 34 to 45 the column between them. The letter
    // depends on row and column, so neighbouring cells differ: row 1, column 1 gives 'a' + 8 % 26,
    // which is 'i'. Row 5 gets another attribute in both panels, like a selected line.
    for (int row = 1; row < 24; ++row) {
        for (int column = 1; column < 79; ++column) {
            const bool panel = column < 34 || column > 45;
            const auto ch = static_cast<uint8_t>(panel ? 'a' + (row * 7 + column) % 26 : 0xB3);
            page.At(column, row) = {ch,
                                    static_cast<uint8_t>(panel ? (row == 5 ? 0x4F : 0x1F) : 0x17)};
        }
    }
}

// Takes the size of one frame, the last one written, not a sum over the iterations.
void Report(benchmark::State& state, size_t bytes) {
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_FullPageDraw(benchmark::State& state) {
    ShownHost h;
    DrawMainLikePage(h.host.text);
    const TerminalTraits traits{.truecolor = state.range(0) != 0};
    size_t bytes = 0;
    for (auto _ : state) {
        // Built anew in each iteration so that no earlier frame lies behind the one measured.
        ScreenWriter writer(traits);
        bytes = writer.Frame(h.host, {80, 25}).size();
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, bytes);
}
BENCHMARK(BM_FullPageDraw)->ArgName("truecolor")->Arg(0)->Arg(1);

void BM_OneLineChange(benchmark::State& state) {
    ShownHost h;
    DrawMainLikePage(h.host.text);
    ScreenWriter writer({.truecolor = state.range(0) != 0});
    // Writes the whole page once before timing starts, so the loop measures only frames that
    // follow it.
    writer.Frame(h.host, {80, 25});
    size_t bytes = 0;
    uint8_t letter = 'A';
    for (auto _ : state) {
        // The letter must differ from the previous iteration's, or the frame would hold no change.
        // The first pass writes 'B', and 'Z' is followed by 'A'.
        letter = letter == 'Z' ? 'A' : static_cast<uint8_t>(letter + 1);
        for (int column = 1; column < 79; ++column) h.host.text.At(column, 24).ch = letter;
        bytes = writer.Frame(h.host, {80, 25}).size();
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, bytes);
}
BENCHMARK(BM_OneLineChange)->ArgName("truecolor")->Arg(0)->Arg(1);

void BM_UnchangedPage(benchmark::State& state) {
    ShownHost h;
    DrawMainLikePage(h.host.text);
    ScreenWriter writer({});
    writer.Frame(h.host, {80, 25});
    for (auto _ : state) benchmark::DoNotOptimize(writer.Frame(h.host, {80, 25}));
}
BENCHMARK(BM_UnchangedPage);

}  // namespace
}  // namespace kelmo
