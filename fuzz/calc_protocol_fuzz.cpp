// The virtual TI-92 on whatever the PC sends it (kelmo-vcalc takes bytes from any program on
// its pseudo-terminal): packets, broken packets, backups, sends, with its answers taken as fast
// as it gives them.
#include <cstddef>
#include <cstdint>

#include "calc/protocol.h"
#include "fuzz/max_len.h"

namespace {

// A small memory, so that a run costs the exchange and not the making of the calculator: two
// folders, a variable of each kind of size.
const kelmo::calc::CalcMemory& SmallMemory() {
    static const kelmo::calc::CalcMemory memory = [] {
        kelmo::calc::CalcMemory m;
        m.folders[0].variables.push_back({"x", 0x00, {0, 0, 0, 2, 5, 6}});
        m.folders[0].variables.push_back({"notes", 0x0B, {0, 0, 0, 5, 0, 1, 0x20, 'h', 0, 0xE0}});
        m.folders.push_back({"games", {{"tetris", 0x12, std::vector<uint8_t>(300, 0x5A)}}});
        return m;
    }();
    return memory;
}

// A calculator that has answered a whole screen has given the longest answer of this memory;
// past it, each further screen request (4 bytes that bring 3846, even when the PC talks over
// them) would only slow the run down.
constexpr uint64_t kAnsweredEnough = 4 * 1024;

}  // namespace

// 1200 bytes hold every exchange with this memory, a backup of two blocks sent back included.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kelmo::fuzz::DefaultMaxLen(argc, argv, 1200);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::calc::VirtualTi92 calc(SmallMemory());
    kelmo::Nanos now = 0;
    for (size_t i = 0; i < size && calc.bytes_answered() <= kAnsweredEnough; ++i) {
        calc.ReceiveByte(data[i], now);
        // Every eighth byte the PC reads what is waiting, as a PC does between its packets.
        if (i % 8 != 7) continue;
        for (int n = 0; n < 4096 && calc.PendingByte(now); ++n) calc.ByteTaken(now);
        now += 1'000'000;
    }
    return 0;
}
