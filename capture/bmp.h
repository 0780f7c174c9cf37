// The captured screen as a Windows BMP file: one bit a pixel, a 40-byte information header and a
// two-colour palette (entry 0 black, entry 1 white), rows stored from the bottom up.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/disk.h"

namespace kelmo {

inline constexpr size_t kBmpHeaderBytes = 62;

// The file's bytes for a picture of `height` rows of width / 8 bytes from the top, the most
// significant bit leftmost. Each stored row is the picture row followed by two zero bytes, which
// brings a 30-byte row to the 32 the format asks for. The bitmap must hold the whole picture.
std::vector<uint8_t> BmpFileBytes(uint16_t width, uint16_t height, std::span<const uint8_t> bitmap);

// Writes the file through the disk's crash-safe write, replacing a file of that name only as
// `replace` allows: on failure nothing half written is left, and the result says why.
WriteResult WriteBmpFile(const Disk& disk, uint16_t width, uint16_t height,
                         std::span<const uint8_t> bitmap, std::string_view file_name,
                         Replace replace);

}  // namespace kelmo
