/*
 * Builds and takes apart the data bytes that link packets carry: variable headers, single
 * directory entries and folder listings. Encoders append fields in wire order to a ByteWriter, and
 * the parsers read them back at the same offsets. Names travel padded with 00h but are kept padded
 * with blanks in a DirectoryEntry, so both parsers translate them.
 */
#include "formats/packet_format.h"

#include "formats/bytes.h"

namespace kelmo {

std::vector<uint8_t> EncodeVarHeader(const VarHeader& header) {
    ByteWriter w;
    w.U32(header.size);
    w.U8(header.type);
    w.ShortText(header.name);
    return std::move(w.bytes());
}

// Size and type must be there. A missing name passes only when nothing at all follows the type and
// the caller allows it; a name that is begun but cannot be read fails.
std::optional<VarHeader> DecodeVarHeader(std::span<const uint8_t> data, NameField name_field) {
    ByteReader r(data);
    const auto size = r.U32();
    const auto type_code = r.U8();
    if (!size || !type_code) return std::nullopt;
    VarHeader header{*size, *type_code, {}};
    if (r.Left() == 0 && name_field == NameField::MayBeMissing) return header;
    auto name = r.ShortText();
    if (!name) return std::nullopt;
    header.name = std::move(*name);
    return header;
}

std::optional<DirectoryEntry> ParseDirectoryEntry(std::span<const uint8_t> data) {
    if (data.size() < directory_entry::kLength) return std::nullopt;
    DirectoryEntry e;
    for (int i = 0; i < kNameLength; ++i) {
        const uint8_t c = data[directory_entry::kNameOffset + i];
        e.name[i] = c == 0 ? ' ' : c;
    }
    e.type = data[directory_entry::kTypeOffset];
    e.size = static_cast<int32_t>(ReadU32(data, directory_entry::kSizeOffset));
    return e;
}

std::vector<uint8_t> EncodeDirectoryEntry(std::string_view name, uint8_t type, uint32_t size) {
    ByteWriter w;
    w.U32(0);
    w.Text(name.substr(0, kNameLength));
    // The cut to kNameLength keeps this subtraction from going below zero. For "abc", 7 bytes are
    // written and 5 zeros bring the type to offset 12.
    w.Fill(directory_entry::kTypeOffset - w.bytes().size(), 0);
    w.U8(type);
    w.U8(0);
    w.U32(size);
    return std::move(w.bytes());
}

uint32_t ListingRequestSize(uint8_t what) noexcept {
    return uint32_t{what} << 24;
}

std::vector<uint8_t> EncodeListingEntry(std::string_view name, uint8_t type, uint8_t attribute,
                                        uint32_t size, std::size_t entry_bytes) {
    ByteWriter w;
    w.Text(name.substr(0, kNameLength));
    w.Fill(listing::kTypeOffset - w.bytes().size(), 0);
    w.U8(type);
    w.U8(attribute);
    // Three bytes of size; the mask leaves the fourth, unused one zero.
    w.U32(size & 0xFFFFFF);
    // `entry_bytes` must be at least the 14 bytes already written; 22 adds 8 zeros.
    w.Fill(entry_bytes - w.bytes().size(), 0);
    return std::move(w.bytes());
}

std::vector<DirectoryEntry> ParseListing(std::span<const uint8_t> data, std::size_t entry_bytes) {
    std::vector<DirectoryEntry> entries;
    // An entry needs 14 bytes for the four-byte read at offset 10 to stay inside it. This also
    // turns away 0, with which the loop would never advance.
    if (entry_bytes <= listing::kSizeOffset + 3) return entries;
    for (std::size_t at = listing::kLeadingBytes; at + entry_bytes <= data.size();
         at += entry_bytes) {
        DirectoryEntry e;
        for (int i = 0; i < kNameLength; ++i) {
            const uint8_t c = data[at + i];
            e.name[i] = c == 0 ? ' ' : c;
        }
        e.type = data[at + listing::kTypeOffset];
        e.attribute = data[at + listing::kAttributeOffset];
        e.size = static_cast<int32_t>(ReadU32(data, at + listing::kSizeOffset) & 0xFFFFFF);
        entries.push_back(e);
    }
    return entries;
}

}  // namespace kelmo
