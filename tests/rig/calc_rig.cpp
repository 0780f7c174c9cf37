/*
 * Builds a program whose LPT1 and COM1 lead to test calculators or to other far ends. The port
 * mapping is set first, because selecting a port also resets its lines. The calculators belong to
 * the ports, and the rig keeps plain pointers to them, which are cleared whenever the ports are
 * mapped anew.
 */
#include "tests/rig/calc_rig.h"

#include <memory>

#include "calc/backup_image.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "lists/panel.h"
#include "ui/screen.h"

namespace kelmo::test {

calc::CalcVariable SizedVariable(std::string name, uint8_t type, uint32_t size) {
    return {std::move(name), type, std::vector<uint8_t>(calc::kLeadingBytes + size, 0)};
}

calc::CalcMemory MemoryWithImageOf(size_t length) {
    calc::CalcMemory m;
    m.folders[0].variables.push_back({"pad", var_type::kExpr, {}});
    // Measures the image with the variable still empty, then fills the difference: with a base of
    // 200, a length of 1000 takes 800 bytes. A length below the base would wrap around, as the
    // subtraction is unsigned.
    const size_t base = calc::EncodeImage(m).size();
    m.folders[0].variables[0].data.assign(length - base, 0x5A);
    return m;
}

CalcRig::CalcRig(calc::CalcMemory memory, CalcModel model) : program(rig.program) {
    size_t made = 0;
    // The port space makes its devices in port order: COM1 first, then LPT1.
    MapPeers([this, &memory, &made, model]() -> std::unique_ptr<LinkPeer> {
        // The memory is passed on without a move, so the second calculator starts from the same
        // contents as the first.
        auto calculator = std::make_unique<calc::VirtualTi92>(memory, calc::Faults{}, model);
        calculators_[made++] = calculator.get();
        return calculator;
    });
    PrepareLists(program);
    DrawPanel(program, program.archive, PanelPart::WithStatus);
    DrawPanel(program, program.calc, PanelPart::WithStatus);
    ReadPortTable(program, program.cable);
    Use(kLpt1);
}

void CalcRig::MapPeers(PeerFactory peer) {
    PortMapping mapping;
    for (auto& device : mapping.devices) device = "";
    mapping.devices[kCom1 - 1] = mapping.devices[kLpt1 - 1] = std::string(kVirtualDevice);
    rig.host.ports.Map(mapping, rig.clock, std::move(peer));
}

void CalcRig::ConnectPeers(PeerFactory peer) {
    calculators_ = {};
    MapPeers(std::move(peer));
    Use(kLpt1);
}

void CalcRig::ConnectSerialDevice(std::string path) {
    calculators_ = {};
    PortMapping mapping;
    for (auto& device : mapping.devices) device = "";
    mapping.devices[kCom1 - 1] = std::move(path);
    rig.host.ports.Map(mapping, rig.clock, nullptr);
    // LPT1 is gone from this mapping, so the port table is read again before COM1 is selected.
    ReadPortTable(program, program.cable);
    Use(kCom1);
}

void CalcRig::Use(uint8_t port) {
    SelectPort(program, program.cable, port);
    ResetLines(program, program.cable);
}

calc::VirtualTi92& CalcRig::Calculator() {
    return *calculators_[program.cable.selected_port == kCom1 ? 0 : 1];
}

}  // namespace kelmo::test
