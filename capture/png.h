// A two-colour picture as a PNG file, through libpng: a palette of black (entry 0) and white
// (entry 1), one bit a pixel, the same pixels as the BMP writer's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmo {

// The file's bytes for a picture of `height` rows of width / 8 bytes from the top, the most
// significant bit leftmost, a set bit white; none when libpng fails.
std::optional<std::vector<uint8_t>> PngFileBytes(uint16_t width, uint16_t height,
                                                 std::span<const uint8_t> bitmap);

}  // namespace kelmo
