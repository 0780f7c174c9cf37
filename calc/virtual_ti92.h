// Makes the virtual TI-92 that a virtual cable carries: from a memory file (the one
// VIRTUAL_TI92_MEMORY names), or from the demo memory. What it is sent is never written back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calc/protocol.h"
#include "platform/disk.h"

namespace kelmo::calc {

struct MemoryLoad {
    std::optional<CalcMemory> memory;
    std::string error;  // why there is none
};
MemoryLoad LoadMemoryFile(const Disk& disk, std::string_view path);

struct MadeCalculator {
    std::unique_ptr<VirtualTi92> calculator;
    std::string error;  // why there is none
};
// An empty `memory_file` means the model's demo memory.
MadeCalculator MakeVirtualTi92(std::string_view memory_file, const Disk& disk, Faults faults = {},
                               CalcModel model = CalcModel::Ti92);

}  // namespace kelmo::calc
