/*
 * Spreads a packed one-bit picture to one palette index a byte, then runs libpng's in-memory
 * writer twice, first to learn the size and then to fill a buffer of it.
 */
#include "capture/png.h"

#include <png.h>

#include <array>

namespace kelmo {
namespace {

constexpr std::array<uint8_t, 2> kPalette = {0, 255};  // grey levels of entries 0 and 1

// One palette index a byte, as libpng's simplified writer takes them.
std::vector<uint8_t> Indices(uint16_t width, uint16_t height, std::span<const uint8_t> bitmap) {
    std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Pixel 10 is bit 5 of byte 1. Pixels are counted straight through the picture, so the
        // width must be a multiple of 8 for rows to begin on a byte.
        indices[i] = (bitmap[i / 8] >> (7 - i % 8)) & 1;
    }
    return indices;
}

}  // namespace

std::optional<std::vector<uint8_t>> PngFileBytes(uint16_t width, uint16_t height,
                                                 std::span<const uint8_t> bitmap) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_COLORMAP;
    image.colormap_entries = kPalette.size();
    const std::vector<uint8_t> indices = Indices(width, height, bitmap);
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes no file but sets `size` to the room needed.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), width,
                                   kPalette.data())) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, indices.data(), width,
                                   kPalette.data())) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace kelmo
