#include "archive/variable.h"

#include "link/link_context.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr int kSizeDigits = 6;

void WriteTransferStatus(LinkContext& link, std::string_view verb, const VarEntry& entry,
                         std::string_view fullName) {
    const std::string text = std::string(verb) + " \"" + std::string(fullName) + "\" (" +
                             NumStrSep(kSizeDigits, entry.size) + " bytes)";
    WriteStatusLine(link, kStatusRow, text);
}

// The calculator's variable header is acknowledged whatever it holds.
bool SkipVariableHeader(LinkContext& link) {
    Packet header;
    return GetDataPacket(link, header, false, true);
}

bool RequestVariable(LinkContext& link, std::span<const uint8_t> description) {
    if (!link.config.skip_ti_reset && !ReadyCheck(link)) return false;
    return SendDataPacket(link, {link_command::kReq, description}, false) &&
           ExpectHeader(link, link_command::kAck) && SkipVariableHeader(link) && SendAck(link) &&
           SendHeader(link, link_command::kCts) && ExpectHeader(link, link_command::kAck);
}

bool ReceiveData(LinkContext& link, Packet& data) {
    return GetDataPacket(link, data, true, true) && SendAck(link) &&
           ExpectHeader(link, link_command::kEot) && SendAck(link);
}

bool AnnounceVariable(LinkContext& link, std::span<const uint8_t> description) {
    return SendDataPacket(link, {link_command::kVar, description}, false) &&
           ExpectHeader(link, link_command::kAck) && ExpectHeader(link, link_command::kCts) &&
           SendAck(link);
}

bool DeliverData(LinkContext& link, const VarEntry& entry) {
    return SendDataPacket(link, {link_command::kData, entry.data.bytes()}, true) &&
           ExpectHeader(link, link_command::kAck) && SendHeader(link, link_command::kEot) &&
           ExpectHeader(link, link_command::kAck);
}

}  // namespace

std::string FullName(const VarEntry& entry) {
    return TrimRight(NameText(entry.folder)) + '\\' + TrimRight(NameText(entry.name));
}

// The block is held here until the calculator's closing EOT is acknowledged, so that a failed
// get leaves the entry as it was.
bool GetVariable(LinkContext& link, VarEntry& entry) {
    const std::string name = FullName(entry);
    WriteTransferStatus(link, "Get", entry, name);
    Packet data;
    if (!RequestVariable(link, EncodeVarHeader({0, entry.type, name})) ||
        !ReceiveData(link, data)) {
        return false;
    }
    entry.data = std::move(data.data);
    return true;
}

bool Sendable(const VarEntry& entry) noexcept {
    return !entry.data.empty() && entry.data.size() <= kMaxPacketData;
}

bool SendVariable(LinkContext& link, const VarEntry& entry) {
    if (!Sendable(entry)) {
        link.cable.link_error = link_error::kUnexpectedData;
        return false;
    }
    const std::string name = FullName(entry);
    WriteTransferStatus(link, "Send", entry, name);
    const auto size = static_cast<uint32_t>(entry.size);
    if (!AnnounceVariable(link, EncodeVarHeader({size, entry.type, name})) ||
        !DeliverData(link, entry)) {
        return false;
    }
    WriteStatusLine(link, kStatusRow, "");
    return true;
}

}  // namespace kelmo
