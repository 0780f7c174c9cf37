// The virtual TI-92 on whatever the PC sends it (kelmo-vcalc takes bytes from any program on
// its pseudo-terminal): packets, broken packets, backups, sends, with its answers taken as fast
// as it gives them.
#include <cstddef>
#include <cstdint>

#include "calc/demo_memory.h"
#include "calc/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::calc::VirtualTi92 calc(kelmo::calc::DemoMemory());
    kelmo::Nanos now = 0;
    for (size_t i = 0; i < size; ++i) {
        calc.ReceiveByte(data[i], now);
        // Every eighth byte the PC reads what is waiting, as a PC does between its packets.
        if (i % 8 != 7) continue;
        for (int n = 0; n < 4096 && calc.PendingByte(now); ++n) calc.ByteTaken(now);
        now += 1'000'000;
    }
    return 0;
}
