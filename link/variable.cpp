#include "link/variable.h"

#include "machine/machine.h"
#include "link/packet.h"

#include <vector>

namespace kelmo {
namespace {

// The calculator's variable header is acknowledged whatever it holds.
bool RequestVariable(Link link, std::span<const uint8_t> description) {
    if (!link.machine.config.skip_ti_reset && !ReadyCheck(link)) return false;
    return SendDataPacket(link, {link_command::kReq, description}, Progress::Hidden) &&
           ExpectHeader(link, link_command::kAck) && SkipDataPacket(link) && SendAck(link) &&
           SendHeader(link, link_command::kCts) && ExpectHeader(link, link_command::kAck);
}

bool ReceiveData(Link link, Packet& data) {
    return GetDataPacket(link, data, Progress::Shown, ChecksumCheck::Verify) && SendAck(link) &&
           ExpectHeader(link, link_command::kEot) && SendAck(link);
}

// The TI-92 is sent a VAR; the rest of the family an RTS with a byte more, and with the type
// replaced by the mark of the archive or of a locked variable.
std::vector<uint8_t> Announcement(Link link, VarHeader header, uint8_t attribute,
                                  uint8_t& command) {
    command = link_command::kVar;
    if (LinkModel(link) == CalcModel::Ti92) return EncodeVarHeader(header);
    command = link_command::kRts;
    if (attribute == var_attribute::kArchived) header.type = announced_type::kArchived;
    if (attribute == var_attribute::kLocked) header.type = announced_type::kLocked;
    std::vector<uint8_t> bytes = EncodeVarHeader(header);
    bytes.push_back(0);
    return bytes;
}

bool AnnounceVariable(Link link, uint8_t command, std::span<const uint8_t> description) {
    return SendDataPacket(link, {command, description}, Progress::Hidden) &&
           ExpectHeader(link, link_command::kAck) && ExpectHeader(link, link_command::kCts) &&
           SendAck(link);
}

bool DeliverData(Link link, std::span<const uint8_t> data) {
    return SendDataPacket(link, {link_command::kData, data}, Progress::Shown) &&
           ExpectHeader(link, link_command::kAck) && SendHeader(link, link_command::kEot) &&
           ExpectHeader(link, link_command::kAck);
}

}  // namespace

// The block is held here until the calculator's closing EOT is acknowledged, so that a failed
// get leaves the caller's block as it was.
bool GetVariableData(Link link, const VarHeader& request, CountedBlock& data) {
    Packet received;
    if (!RequestVariable(link, EncodeVarHeader(request)) || !ReceiveData(link, received)) {
        return false;
    }
    data = std::move(received.data);
    return true;
}

bool SendVariableData(Link link, const VarHeader& header, std::span<const uint8_t> data) {
    const bool archive = link.machine.config.send_to_archive;
    return SendVariableData(link, header, data,
                            archive ? var_attribute::kArchived : var_attribute::kNone);
}

bool SendVariableData(Link link, const VarHeader& header, std::span<const uint8_t> data,
                      uint8_t attribute) {
    if (data.empty() || data.size() > kMaxPacketData) {
        link.cable.link_error = link_error::kUnexpectedData;
        return false;
    }
    uint8_t command = 0;
    const std::vector<uint8_t> announcement = Announcement(link, header, attribute, command);
    return AnnounceVariable(link, command, announcement) && DeliverData(link, data);
}

}  // namespace kelmo
