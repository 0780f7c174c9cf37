// The benchmarks' program: a Program on the headless host with a virtual clock, its LPT1 led
// over the virtual two-wire cable to a virtual TI-92 that starts from the given memory, LPT1
// selected and its lines reset.
#pragma once

#include <memory>
#include <string>

#include "calc/protocol.h"
#include "platform/headless/headless_frontend.h"
#include "shell/program.h"

namespace kelmo::bench {

inline constexpr uint8_t kLpt1 = 5;

struct LinkedProgram {
    explicit LinkedProgram(calc::CalcMemory memory) {
        PortMapping mapping;
        for (auto& d : mapping.devices) d = "";
        mapping.devices[kLpt1 - 1] = std::string(kVirtualDevice);
        host.ports.Map(mapping, clock, [memory = std::move(memory)] {
            return std::make_unique<calc::VirtualTi92>(memory);
        });
        ReadPortTable(program, program.cable);
        SelectPort(program, program.cable, kLpt1);
        ResetLines(program, program.cable);
    }

    VirtualClock clock;
    HeadlessFrontend frontend{clock};
    CapturedConsole console;
    Host host{clock, frontend, console, Disk{}};
    Program program{host};
};

}  // namespace kelmo::bench
