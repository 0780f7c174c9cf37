// The editor's reader of a TEXT variable's data block, on any block a calculator or a file may
// hold: the text laid out in the grid, and the grid's text stored back as a block that reads
// the same way again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/heap.h"
#include "editor/text_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelmo::HeapTotals heap;
    kelmo::TextGrid grid(heap);
    kelmo::LoadTextGrid(grid, std::span<const uint8_t>(data, size));
    const auto stored = kelmo::StoreTextGrid(grid);
    kelmo::TextGrid again(heap);
    kelmo::LoadTextGrid(again, stored);
    if (kelmo::StoreTextGrid(again) != stored) __builtin_trap();
    return 0;
}
