#include "capture/bmp.h"

#include <array>

#include "platform/disk.h"

namespace kelmo {
namespace {

// The header with the fields that never change; the others are filled in for each picture.
constexpr std::array<uint8_t, kBmpHeaderBytes> kHeaderTemplate = {
    'B', 'M', 0,   0, 0, 0,        // signature, file size
    0,   0,   0,   0,              // reserved
    62,  0,   0,   0,              // offset of the pixel data
    40,  0,   0,   0,              // information header size
    0,   0,   0,   0, 0, 0, 0, 0,  // width, height
    1,   0,   1,   0,              // planes, bits per pixel
    0,   0,   0,   0,              // compression: none
    0,   0,   0,   0,              // image size
    0,   0,   0,   0, 0, 0, 0, 0,  // resolutions
    2,   0,   0,   0,              // colours used
    0,   0,   0,   0,              // important colours
    0,   0,   0,   0,              // palette entry 0: black
    255, 255, 255, 0,              // palette entry 1: white
};
constexpr size_t kFileSizeAt = 2, kWidthAt = 18, kHeightAt = 22, kImageSizeAt = 34;
constexpr size_t kRowPadding = 2;

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BmpFileBytes(uint16_t width, uint16_t height,
                                  std::span<const uint8_t> bitmap) {
    const size_t row_bytes = width / 8u, stored_row = row_bytes + kRowPadding;
    const auto image_size = static_cast<uint32_t>(stored_row * height);
    std::vector<uint8_t> bytes(kHeaderTemplate.begin(), kHeaderTemplate.end());
    PutU32(bytes, kFileSizeAt, image_size + static_cast<uint32_t>(kBmpHeaderBytes));
    PutU32(bytes, kWidthAt, width);
    PutU32(bytes, kHeightAt, height);
    PutU32(bytes, kImageSizeAt, image_size);
    bytes.reserve(bytes.size() + image_size);
    for (size_t row = height; row-- > 0;) {
        const auto picture_row = bitmap.subspan(row * row_bytes, row_bytes);
        bytes.insert(bytes.end(), picture_row.begin(), picture_row.end());
        bytes.insert(bytes.end(), kRowPadding, 0);
    }
    return bytes;
}

WriteResult WriteBmpFile(const Disk& disk, uint16_t width, uint16_t height,
                         std::span<const uint8_t> bitmap, std::string_view file_name,
                         Replace replace) {
    return disk.WriteFile(file_name, BmpFileBytes(width, height, bitmap), replace);
}

}  // namespace kelmo
