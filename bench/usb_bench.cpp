// The USB cable's speed through the program's own path: the real SilverLink driver and the real
// libusb against the emulated cable (umockdev's testbed, whose handler hands the bytes to the
// virtual TI-92 in lockstep), beside the same exchanges over the virtual two-wire cable. A 64 KB
// variable fetched, and the directory of a full calculator read as the TI92 dir command reads
// it. The clock is virtual, so the figures are the program's own cost, libusb's and the
// emulation's (two ioctls through umockdev's socket per USB packet of 32 bytes): on a real
// cable each packet takes at least a 1 ms USB frame besides.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "archive/calc_directory.h"
#include "archive/variable.h"
#include "big_variable.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "link/packet.h"
#include "platform/headless/headless_frontend.h"
#include "shell/program.h"
#include "tests/usb/silverlink_testbed.h"

namespace kelmo {
namespace {

constexpr uint8_t kLpt1 = 5;
using bench::kVariableBytes;
using bench::OneBigVariable;

calc::CalcMemory FullCalculator() {
    return calc::GridMemory(kMaxFolders, kMaxFolderSlots - 1);
}

enum class Cable : uint8_t { Usb, TwoWire };

// A program on the headless host whose selected port leads to a virtual TI-92: the USB port
// through the emulated SilverLink, or LPT1 over the virtual two-wire cable.
class LinkedProgram {
  public:
    LinkedProgram(Cable cable, const calc::CalcMemory& memory) {
        if (cable == Cable::Usb) {
            testbed_ = std::make_unique<test::SilverLinkTestbed>(
                clock, std::make_unique<calc::VirtualTi92>(memory));
            host.usb = MakeSilverLink(std::string(kFirstUsbCable));
        } else {
            PortMapping mapping;
            for (auto& d : mapping.devices) d = "";
            mapping.devices[kLpt1 - 1] = std::string(kVirtualDevice);
            host.ports.Map(mapping, clock,
                           [memory] { return std::make_unique<calc::VirtualTi92>(memory); });
        }
        ReadPortTable(program, program.cable);
        SelectPort(program, program.cable, cable == Cable::Usb ? kUsbPort : kLpt1);
        ResetLines(program, program.cable);
        InitArchiveList(program);
        InitCalcList(program);
    }
    ~LinkedProgram() { host.usb.reset(); }

    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host{clock, frontend, console, Disk{}};
    Program program{host};

  private:
    std::unique_ptr<test::SilverLinkTestbed> testbed_;
};

void GetVariable64K(benchmark::State& state, Cable cable) {
    LinkedProgram b(cable, OneBigVariable());
    VarEntry entry;
    entry.folder = MakeVarName("main");
    entry.name = MakeVarName("big");
    entry.type = var_type::kText;
    entry.size = static_cast<int32_t>(kVariableBytes);
    for (auto _ : state) {
        if (!GetVariable(b.program, entry)) state.SkipWithError("link error");
        entry.data.Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t{kVariableBytes});
}
BENCHMARK_CAPTURE(GetVariable64K, usb, Cable::Usb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GetVariable64K, two_wire, Cable::TwoWire)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void DirectoryOfAFullCalculator(benchmark::State& state, Cable cable) {
    LinkedProgram b(cable, FullCalculator());
    for (auto _ : state) {
        DirectoryCommand(b.program);
        if (!b.program.calc_dir_valid) state.SkipWithError("link error");
    }
    state.counters["entries"] = double(kMaxFolders * kMaxFolderSlots);
}
BENCHMARK_CAPTURE(DirectoryOfAFullCalculator, usb, Cable::Usb)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(DirectoryOfAFullCalculator, two_wire, Cable::TwoWire)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelmo

// The emulated cable needs libumockdev-preload in the process from its start: without it the
// program starts itself again with it.
int main(int argc, char** argv) {
    if (!kelmo::test::SilverLinkTestbed::InMockEnvironment()) {
        setenv("LD_PRELOAD", KELMO_PRELOAD, 1);
        execv("/proc/self/exe", argv);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
