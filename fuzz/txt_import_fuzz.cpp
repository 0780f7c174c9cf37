// The TXT importer on any file: its text decoded (UTF-8, UTF-16 or code page 437) into valid
// UTF-8 and the calculator's codes, which give the same UTF-8 back, then the text as a TEXT
// variable holds it, and the block made of it when it fits, read back by the editor.
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor/text_grid.h"
#include "editor/txt.h"
#include "formats/text_block.h"
#include "formats/ti_chars.h"
#include "machine/heap.h"
#include "unicode/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string utf8 = kelmo::TxtAsUtf8(std::span<const uint8_t>(data, size));
    if (!kelmo::IsValidUtf8(utf8)) __builtin_trap();
    const kelmo::TiText codes = kelmo::TiFromUtf8(utf8);
    if (codes.whole() && kelmo::TiToUtf8(codes.codes) != utf8) __builtin_trap();
    const auto* first = reinterpret_cast<const uint8_t*>(codes.codes.data());
    const auto text = kelmo::text_block::TextFromTxt(std::span<const uint8_t>(first, codes.codes.size()));
    if (text.size() > kelmo::text_block::kMaxText) return 0;
    const auto block = kelmo::text_block::MakeTextBlock(text, 1);
    if (kelmo::text_block::CursorOffset(block) != 1) __builtin_trap();
    kelmo::HeapTotals heap;
    kelmo::TextGrid grid(heap);
    kelmo::LoadTextGrid(grid, block);
    return 0;
}
