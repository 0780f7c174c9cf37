/*
 * Builds the calculator from a memory file or from the model's demo memory, and returns a failure
 * as text beside an empty result.
 */
#include "calc/virtual_ti92.h"

#include "calc/backup_image.h"
#include "calc/demo_memory.h"

namespace kelmo::calc {

MemoryLoad LoadMemoryFile(const Disk& disk, std::string_view path) {
    const std::string name(path);
    // The read is limited to kMaxImageBytes, whatever the file's size.
    const FileRead read = disk.ReadLimited(path, kMaxImageBytes);
    if (!read.ok()) {
        return {std::nullopt,
                "cannot read the virtual TI-92 memory file " + name + ": " + ReadFailureText(read)};
    }
    auto memory = DecodeImage(read.bytes);
    if (!memory) return {std::nullopt, name + " is not a whole virtual TI-92 memory file"};
    return {std::move(memory), {}};
}

MadeCalculator MakeVirtualTi92(std::string_view memory_file, const Disk& disk, Faults faults,
                               CalcModel model) {
    if (memory_file.empty()) {
        return {std::make_unique<VirtualTi92>(DemoMemory(model), std::move(faults), model), {}};
    }
    MemoryLoad load = LoadMemoryFile(disk, memory_file);
    // Must precede the dereference below: after a failed load `memory` is empty, and its error
    // text passes to the caller.
    if (!load.memory) return {nullptr, std::move(load.error)};
    return {std::make_unique<VirtualTi92>(std::move(*load.memory), std::move(faults), model), {}};
}

}  // namespace kelmo::calc
