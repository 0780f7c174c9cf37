/*
 * Turns a calculator's memory into one checksummed block of bytes and back. Encoding writes the
 * body first, then wraps it in header and CRC. Decoding checks the frame before it parses folders
 * and variables, and a failure at any level discards the whole result, so a caller gets a complete
 * memory or nothing.
 */
#include "calc/backup_image.h"

#include <algorithm>
#include <string_view>

#include "formats/bytes.h"

namespace kelmo::calc {
namespace {

constexpr std::string_view kSignature = "KVTI92MI";
// Signature, version and body length: 8 + 2 + 4 bytes.
constexpr std::size_t kHeaderLength = 14;
constexpr std::size_t kCrcLength = 4;

// Counts and data lengths are cast to 16 bits, so a variable may hold at most 65535 bytes.
// Attributes and applications are not written.
void EncodeFolder(ByteWriter& w, const CalcFolder& folder) {
    w.ShortText(folder.name);
    w.U16(static_cast<uint16_t>(folder.variables.size()));
    for (const CalcVariable& v : folder.variables) {
        w.ShortText(v.name);
        w.U8(v.type);
        w.U16(static_cast<uint16_t>(v.data.size()));
        w.Bytes(v.data);
    }
}

std::optional<CalcVariable> DecodeVariable(ByteReader& r) {
    auto name = r.ShortText();
    const auto type_code = r.U8();
    const auto length = r.U16();
    if (!name || !type_code || !length || !ValidName(*name)) return std::nullopt;
    auto data = r.Bytes(*length);
    if (!data) return std::nullopt;
    return CalcVariable{std::move(*name), *type_code, std::move(*data)};
}

std::optional<CalcFolder> DecodeFolder(ByteReader& r) {
    auto name = r.ShortText();
    const auto count = r.U16();
    if (!name || !count || !ValidName(*name)) return std::nullopt;
    CalcFolder folder{std::move(*name), {}};
    for (uint16_t i = 0; i < *count; ++i) {
        auto v = DecodeVariable(r);
        if (!v) return std::nullopt;
        // Variable names must be unique within their folder, though two folders may share one.
        const bool duplicate =
            std::any_of(folder.variables.begin(), folder.variables.end(),
                        [&](const CalcVariable& o) { return o.name == v->name; });
        if (duplicate) return std::nullopt;
        folder.variables.push_back(std::move(*v));
    }
    return folder;
}

std::optional<CalcMemory> DecodeBody(ByteReader& r) {
    CalcMemory memory;
    // A new CalcMemory already has a folder (FullMemory fills folders[0]), so the list is emptied
    // to hold just what the image names.
    memory.folders.clear();
    auto rom = r.ShortText();
    const auto count = r.U16();
    if (!rom || !count || rom->size() > kMaxNameLength) return std::nullopt;
    memory.rom_version = std::move(*rom);
    for (uint16_t i = 0; i < *count; ++i) {
        auto folder = DecodeFolder(r);
        if (!folder || FindFolder(memory, folder->name) != nullptr) return std::nullopt;
        memory.folders.push_back(std::move(*folder));
    }
    // Bytes left over inside the body mean that its counts and its length disagree.
    if (r.Left() != 0 || FindFolder(memory, kMainFolder) == nullptr) return std::nullopt;
    if (UsedBytes(memory) > kMemoryCapacity) return std::nullopt;
    return memory;
}

bool HeaderAndCrcRight(std::span<const uint8_t> image) {
    // Anything under 18 bytes is refused here, which keeps the size subtractions below from
    // wrapping. An image of 100 bytes must then state a body length of 82.
    if (image.size() < kHeaderLength + kCrcLength) return false;
    ByteReader r(image);
    const auto signature = r.Text(kSignature.size());
    const auto version = r.U16();
    const auto body_length = r.U32();
    if (signature != kSignature || version != kImageVersion) return false;
    if (body_length != image.size() - kHeaderLength - kCrcLength) return false;
    ByteReader crc_reader(image.subspan(image.size() - kCrcLength));
    return crc_reader.U32() == Crc32(image.first(image.size() - kCrcLength));
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) noexcept {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<uint8_t> EncodeImage(const CalcMemory& memory) {
    // The body is built on its own because its length has to be written ahead of it.
    ByteWriter body;
    body.ShortText(memory.rom_version);
    body.U16(static_cast<uint16_t>(memory.folders.size()));
    for (const CalcFolder& folder : memory.folders) EncodeFolder(body, folder);

    ByteWriter image;
    image.Text(kSignature);
    image.U16(kImageVersion);
    image.U32(static_cast<uint32_t>(body.bytes().size()));
    image.Bytes(body.bytes());
    // The CRC is computed before its own four bytes are appended, so it covers header and body.
    image.U32(Crc32(image.bytes()));
    return std::move(image.bytes());
}

std::optional<CalcMemory> DecodeImage(std::span<const uint8_t> image) {
    if (!HeaderAndCrcRight(image)) return std::nullopt;
    ByteReader body(image.subspan(kHeaderLength, image.size() - kHeaderLength - kCrcLength));
    return DecodeBody(body);
}

}  // namespace kelmo::calc
