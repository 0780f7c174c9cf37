// The virtual TI-92's image of its whole memory: what it sends as a backup, takes back from
// one, and reads as its memory file. The format is its own, little-endian throughout:
//
//   offset  width  content
//   0       8      the signature "KVTI92MI"
//   8       2      format version, 1
//   10      4      body length B
//   14      B      body: ROM version (length byte + text);
//                  folder count (2 bytes); per folder: name (length byte + text),
//                  variable count (2 bytes); per variable: name (length byte + text),
//                  type code (1 byte), data length (2 bytes), data
//   14 + B  4      CRC-32 (IEEE, reflected, as zlib computes it) of every byte before it
//
// A reader takes only an image that is whole: signature, version, lengths and CRC right, every
// name 1 to 8 characters, folder names unique, the folder main present, ROM version at most 8
// characters, and the memory within the calculator's capacity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "calc/memory.h"

namespace kelmo::calc {

inline constexpr uint16_t kImageVersion = 1;
// Well above the image of a full memory with every name at its longest; a memory file larger
// than this cannot be one and is not read.
inline constexpr uint64_t kMaxImageBytes = 2u << 20;

std::vector<uint8_t> EncodeImage(const CalcMemory& memory);
std::optional<CalcMemory> DecodeImage(std::span<const uint8_t> image);

uint32_t Crc32(std::span<const uint8_t> bytes) noexcept;

}  // namespace kelmo::calc
