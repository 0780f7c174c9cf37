#include "link/directory.h"

#include "machine/machine.h"
#include "link/packet.h"

namespace kelmo {
namespace {

bool TakeEntry(Link link, std::vector<DirectoryEntry>& entries, const Packet& packet) {
    const auto entry = ParseDirectoryEntry(packet.data.bytes());
    if (!entry) {
        link.cable.link_error = link_error::kUnexpectedData;
        return false;
    }
    entries.push_back(*entry);
    return true;
}

enum class Next : uint8_t { Entry, End, Stop };

Next ReadEntry(Link link, std::vector<DirectoryEntry>& entries) {
    Packet packet;
    if (!SendAck(link) || !SendCts(link, 0xFFFF) || !ExpectHeader(link, link_command::kAck) ||
        !GetDataPacket(link, packet, Progress::Hidden, ChecksumCheck::Verify) ||
        !TakeEntry(link, entries, packet)) {
        return Next::Stop;
    }
    packet.data.Release();
    if (!SendAck(link)) return Next::Stop;
    const uint8_t command = GetHeader(link);
    if (!LinkOk(link)) return Next::Stop;
    if (command == link_command::kCont) return Next::Entry;
    if (command == link_command::kEot) return Next::End;
    // Anything else is a damaged header: the listing would look whole with entries missing.
    link.cable.link_error = link_error::kUnexpectedData;
    return Next::Stop;
}

}  // namespace

// The calculator's first answer is a variable header for the whole listing; it is not used.
std::vector<DirectoryEntry> ReadCalcDirectory(Link link) {
    std::vector<DirectoryEntry> entries;
    ResetLines(link.machine, link.cable);
    if (!link.machine.config.skip_ti_reset && !ReadyCheck(link)) return entries;
    if (!SendDataPacket(link, DirectoryRequest, Progress::Hidden) ||
        !ExpectHeader(link, link_command::kAck) || !SkipDataPacket(link)) {
        return entries;
    }
    Next next = Next::Entry;
    while (next == Next::Entry) next = ReadEntry(link, entries);
    if (next == Next::End) SendAck(link);
    return entries;
}

}  // namespace kelmo
