#include "link/variable.h"

#include "machine/machine.h"
#include "link/packet.h"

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

bool AnnounceVariable(Link link, std::span<const uint8_t> description) {
    return SendDataPacket(link, {link_command::kVar, description}, Progress::Hidden) &&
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
    if (data.empty() || data.size() > kMaxPacketData) {
        link.cable.link_error = link_error::kUnexpectedData;
        return false;
    }
    return AnnounceVariable(link, EncodeVarHeader(header)) && DeliverData(link, data);
}

}  // namespace kelmo
