// The virtual TI-92's display: 240 x 128 pixels, one bit each, 30 bytes a row from the top,
// the most significant bit leftmost, 1 a dark pixel. Drawn from the memory: a title with the
// ROM version, the free memory, then the folders with their variables, in the 8 x 8 font.
// Another model of the family names itself in the title; a TI-89's buffer has the same size,
// but only its top left 160 x 100 pixels are shown, so nothing is drawn outside them.
#pragma once

#include <array>
#include <cstdint>

#include "calc/memory.h"
#include "formats/calc_model.h"

namespace kelmo::calc {

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 128;
inline constexpr std::size_t kScreenBytes = kScreenWidth / 8 * kScreenHeight;

using ScreenBitmap = std::array<uint8_t, kScreenBytes>;

ScreenBitmap DrawScreen(const CalcMemory& memory, CalcModel model = CalcModel::Ti92);

bool PixelSet(const ScreenBitmap& screen, int x, int y) noexcept;

}  // namespace kelmo::calc
