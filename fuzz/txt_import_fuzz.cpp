// The TXT importer on any file: the file's text as a TEXT variable holds it, and the block made
// of it when it fits, read back by the editor.
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/heap.h"
#include "editor/text_grid.h"
#include "formats/text_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto text = kelmo::text_block::TextFromTxt(std::span<const uint8_t>(data, size));
    if (text.size() > kelmo::text_block::kMaxText) return 0;
    const auto block = kelmo::text_block::MakeTextBlock(text, 1);
    if (kelmo::text_block::CursorOffset(block) != 1) __builtin_trap();
    kelmo::HeapTotals heap;
    kelmo::TextGrid grid(heap);
    kelmo::LoadTextGrid(grid, block);
    return 0;
}
