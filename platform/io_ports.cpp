/*
 * Maps the PC's serial and parallel port addresses to devices and passes byte reads and writes on
 * to them. Map chooses the devices and Attach enters them in ports_; a port then has to be opened
 * with Claim before In and Out reach its device, until Release closes it. Calls find their port by
 * address through Find, and accesses are counted per register. Writes to the VGA palette ports go
 * to the connected frame instead and need no claim.
 */
#include "platform/io_ports.h"

#include <algorithm>
#include <utility>

#include "platform/devices/ppdev.h"
#include "platform/devices/termios_uart.h"
#include "platform/devices/virtual_wire.h"
#include "platform/host.h"

namespace kelmo {
namespace {

constexpr uint16_t kUartSpan = 8, kParallelSpan = 3;

bool IsSerial(int index) noexcept {
    return index < 4;
}

// Indexes 0 to 3 are COM1 to COM4 and those from 4 on are LPT ports, so index 5 gives LPT2.
std::string PortName(int index) {
    return (IsSerial(index) ? "COM" : "LPT") + std::to_string(index % 4 + 1);
}

// The root only decides where to look; the path returned starts at /dev whatever the root is. A
// lookup that fails counts as no device, since the error code overload does not throw.
std::string MachineDevice(int index, const std::filesystem::path& root) {
    const std::string unit = std::to_string(index % 4);
    std::error_code ignored;
    if (!IsSerial(index)) {
        const auto path = root / "dev" / ("parport" + unit);
        return std::filesystem::exists(path, ignored) ? "/dev/parport" + unit : std::string();
    }
    const auto path = root / "dev" / ("ttyS" + unit);
    const auto sysfs = root / "sys" / "class" / "tty" / ("ttyS" + unit);
    // Linux can have ttyS nodes with no hardware behind them, so the node alone is not enough.
    const bool real = std::filesystem::exists(path, ignored) && IsRealUart(sysfs.string());
    return real ? "/dev/ttyS" + unit : std::string();
}

std::unique_ptr<PortDevice> MakeDevice(int index, const std::string& name, const Clock& clock,
                                       const PeerFactory& virtual_peer) {
    if (name == kVirtualDevice) {
        // Without a factory the virtual device gets a null peer.
        std::unique_ptr<LinkPeer> peer = virtual_peer ? virtual_peer() : nullptr;
        if (IsSerial(index)) return MakeVirtualUart(clock, std::move(peer));
        return std::make_unique<VirtualWirePort>(clock, std::move(peer));
    }
    if (IsSerial(index)) return MakeTermiosUart(clock, PortName(index), name);
    return std::make_unique<PpdevPort>(PortName(index), name);
}

}  // namespace

std::array<std::string, kPortCount> ResolvePortDevices(const PortMapping& mapping,
                                                       const std::filesystem::path& system_root) {
    std::array<std::string, kPortCount> devices;
    for (int i = 0; i < kPortCount; ++i) {
        const auto& given = mapping.devices[i];
        // An explicit entry wins even when it is empty: Map then skips the port, and the machine's
        // own device is not looked up.
        devices[i] = given ? *given : MachineDevice(i, system_root);
    }
    return devices;
}

void IoPorts::Map(const PortMapping& mapping, const Clock& clock, PeerFactory virtual_peer,
                  const std::filesystem::path& system_root) {
    // Drops the earlier ports together with their devices and counts, so a remapped port must be
    // claimed again.
    ports_.clear();
    const auto devices = ResolvePortDevices(mapping, system_root);
    for (int i = 0; i < kPortCount; ++i) {
        if (!devices[i].empty())
            Attach(i, devices[i], MakeDevice(i, devices[i], clock, virtual_peer));
    }
}

void IoPorts::Attach(int index, std::string device_name, std::unique_ptr<PortDevice> device) {
    const uint16_t base = kClassicPortAddresses[index];
    // Keeps one port per base address; attaching to a base in use replaces its device.
    std::erase_if(ports_, [base](const Port& p) { return p.base == base; });
    Port port;
    port.base = base;
    port.span = IsSerial(index) ? kUartSpan : kParallelSpan;
    port.device_name = std::move(device_name);
    port.device = std::move(device);
    ports_.push_back(std::move(port));
}

std::array<uint16_t, kPortCount> IoPorts::BiosPortWords() const {
    std::array<uint16_t, kPortCount> words{};
    for (int i = 0; i < kPortCount; ++i) {
        // Find matches any address within a port's span, so the base is compared too. A port
        // without a device keeps the word 0.
        if (const Port* p = Find(kClassicPortAddresses[i]);
            p && p->base == kClassicPortAddresses[i]) {
            words[i] = p->base;
        }
    }
    return words;
}

std::string IoPorts::DeviceName(uint16_t base) const {
    const Port* p = Find(base);
    return p ? p->device_name : std::string();
}

// Returns an empty text on success, also when the port is open already. Claims are not counted:
// one Release closes the port however often it was claimed.
std::string IoPorts::Claim(uint16_t base) {
    Port* p = Find(base);
    if (!p) return "no device at port address " + std::to_string(base);
    if (p->open) return {};
    std::string error = p->device->Open();
    // A failed open leaves the port closed, so a later Claim tries again.
    p->open = error.empty();
    return error;
}

void IoPorts::Release(uint16_t base) {
    Port* p = Find(base);
    if (!p || !p->open) return;
    p->device->Close();
    p->open = false;
}

uint8_t IoPorts::In(uint16_t address, uint16_t times) {
    Port* p = Find(address);
    // A port that is absent or closed reads as FFh, with nothing counted.
    if (!p || !p->open || times == 0) return 0xFF;
    const uint16_t offset = static_cast<uint16_t>(address - p->base);
    p->accesses[offset].reads += times;
    return times == 1 ? p->device->In(offset) : p->device->InRepeated(offset, times);
}

void IoPorts::Out(uint16_t address, uint8_t value, uint16_t times) {
    if (video_ && (address == kDacWriteIndexPort || address == kDacDataPort)) {
        // Every repeat counts, as each data write moves on one component: three writes of 0
        // starting at red turn one entry black and step to the next.
        for (uint16_t i = 0; i < times; ++i) video_->DacOut(address, value);
        return;
    }
    Port* p = Find(address);
    if (!p || !p->open || times == 0) return;
    const uint16_t offset = static_cast<uint16_t>(address - p->base);
    p->accesses[offset].writes += times;
    if (times == 1) {
        p->device->Out(offset, value);
    } else {
        p->device->OutRepeated(offset, value, times);
    }
}

// An open device does the waiting itself; otherwise the host waits, so time still passes for a
// loop polling a port that is not there.
void IoPorts::Idle(uint16_t address, Host& host, Nanos deadline) {
    Port* p = Find(address);
    if (p && p->open) {
        p->device->Idle(host, deadline);
    } else {
        host.WaitUntil(deadline);
    }
}

void IoPorts::LastLook(uint16_t address, Host& host) {
    Port* p = Find(address);
    if (p && p->open) p->device->LastLook(host);
}

void IoPorts::HoldOutput(uint16_t address) {
    Port* p = Find(address);
    if (p && p->open) p->device->HoldOutput();
}

void IoPorts::ReleaseOutput(uint16_t address) {
    Port* p = Find(address);
    if (p && p->open) p->device->ReleaseOutput();
}

uint8_t PortDevice::InRepeated(uint16_t offset, uint16_t times) {
    uint8_t value = 0xFF;
    // Makes every read, since reading a device register can change its state, and keeps the last
    // value.
    for (uint16_t i = 0; i < times; ++i) value = In(offset);
    return value;
}

void PortDevice::OutRepeated(uint16_t offset, uint8_t value, uint16_t times) {
    for (uint16_t i = 0; i < times; ++i) Out(offset, value);
}

void PortDevice::LastLook(Host& host) {
    // A deadline of now makes this an Idle call with no time left to wait.
    Idle(host, host.Now());
}

PortAccesses IoPorts::Accesses(uint16_t address) const {
    const Port* p = Find(address);
    return p ? p->accesses[address - p->base] : PortAccesses{};
}

void IoPorts::ResetCounts() {
    for (Port& p : ports_) p.accesses = {};
}

IoPorts::Port* IoPorts::Find(uint16_t address) {
    // The cast is allowed because this overload runs on a non-const object, whose ports are not
    // const either.
    return const_cast<Port*>(std::as_const(*this).Find(address));
}

// A driver works one port at a time, so the port found last is looked at first.
const IoPorts::Port* IoPorts::Find(uint16_t address) const {
    const auto holds = [address](const Port& p) {
        // The end is exclusive: a base of 100h with a span of 8 holds 100h to 107h.
        return address >= p.base && address < p.base + p.span;
    };
    // The remembered index can be stale after Map or Attach, so both its bound and its address
    // range are checked again. The pointer returned must not be kept across those calls.
    if (last_found_ < ports_.size() && holds(ports_[last_found_])) return &ports_[last_found_];
    const auto hit = std::find_if(ports_.begin(), ports_.end(), holds);
    if (hit == ports_.end()) return nullptr;
    last_found_ = static_cast<size_t>(hit - ports_.begin());
    return &*hit;
}

}  // namespace kelmo
