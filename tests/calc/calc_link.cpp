/*
 * Builds the test machine with a virtual calculator on LPT1 and gives tests raw access to the
 * cable. The constructor maps the port before it reads the port table, selects LPT1 and resets the
 * lines, so exchanges can start once it returns.
 */
#include "tests/calc/calc_link.h"

#include <memory>
#include <ostream>

#include "formats/bytes.h"
#include "link/packet.h"
#include "ui/text.h"

namespace kelmo::calc::test {

constexpr uint8_t kLpt1 = 5;

CalcLink::CalcLink(CalcMemory memory, Faults faults, CalcModel model)
    : host(clock, frontend, console, Disk()), machine(host) {
    machine.config.parallel_iteration = 1;  // the virtual cable needs no settling
    PortMapping mapping;
    for (auto& device : mapping.devices) device = "";
    // Port numbers count from 1 and the array from 0, so LPT1, number 5, is entry 4.
    mapping.devices[kLpt1 - 1] = std::string(kVirtualDevice);
    host.ports.Map(mapping, clock, [this, memory, faults, model]() -> std::unique_ptr<LinkPeer> {
        auto made = std::make_unique<VirtualTi92>(memory, faults, model);
        // calc_ only observes; the unique_ptr returned here carries the ownership.
        calc_ = made.get();
        return made;
    });
    ReadPortTable(machine, cable);
    SelectPort(machine, cable, kLpt1);
    ResetLines(machine, cable);
}

void CalcLink::SendBytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) PutByte(machine, cable, b);
}

void CalcLink::SendCorruptData(uint8_t command, const std::vector<uint8_t>& data) {
    const auto length = static_cast<uint16_t>(data.size());
    ByteWriter w;
    w.U8(kPcMachineId);
    w.U8(command);
    w.U16(length);
    w.Bytes(data);
    // The cast wraps a checksum of 0xFFFF to 0, so the value sent is wrong in every case.
    w.U16(static_cast<uint16_t>(Checksum(data) + 1));
    SendBytes(w.bytes());
}

std::vector<uint8_t> CalcLink::Rest() {
    std::vector<uint8_t> bytes;
    for (;;) {
        const uint8_t b = GetByte(machine, cable);
        if (cable.link_error != link_error::kNone) break;
        bytes.push_back(b);
    }
    // The time-out is how the loop ends, so it is cleared; read error() before Rest() if an
    // exchange's own error matters.
    cable.link_error = link_error::kNone;
    return bytes;
}

std::ostream& operator<<(std::ostream& os, const ListedEntry& e) {
    // int{} makes the type print as a number, since a uint8_t would print as a character.
    return os << '{' << e.name << ", " << int{e.type} << ", " << e.size << '}';
}

std::vector<ListedEntry> Listed(const std::vector<DirectoryEntry>& entries) {
    std::vector<ListedEntry> listed;
    for (const DirectoryEntry& e : entries) listed.push_back({TrimRight(NameText(e.name)), e.type, e.size});
    return listed;
}

}  // namespace kelmo::calc::test
