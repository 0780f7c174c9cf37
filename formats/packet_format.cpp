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

}  // namespace kelmo
