// The PC's I/O port space: each serial port (the eight registers of an 8250 UART) and each
// parallel port (data, status and control registers) sits at its classic base address and is
// backed by a device of this machine or by a virtual cable. The BIOS data area's list of port
// addresses is taken from the same mapping. Every register access is counted, so that tests can
// see exactly what a driver did.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/link_peer.h"
#include "platform/devices/port_device.h"
#include "platform/graphics_frame.h"

namespace kelmo {

struct Host;

inline constexpr int kPortCount = 8;  // COM1..COM4, LPT1..LPT4
inline constexpr std::array<uint16_t, kPortCount> kClassicPortAddresses{0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                                                        0x378, 0x278, 0x3BC, 0x2BC};
inline constexpr std::array<std::string_view, kPortCount> kPortDeviceKeys{
    "COM1_DEVICE", "COM2_DEVICE", "COM3_DEVICE", "COM4_DEVICE",
    "LPT1_DEVICE", "LPT2_DEVICE", "LPT3_DEVICE", "LPT4_DEVICE"};
// The device name that stands for the built-in virtual TI-92.
inline constexpr std::string_view kVirtualDevice = "virtual";

// What the configuration says backs each port, COM1..COM4 then LPT1..LPT4: no value when it
// says nothing (the machine's own device, if there is one), else a device path, "virtual", or
// the empty text for a port that is absent.
struct PortMapping {
    std::array<std::optional<std::string>, kPortCount> devices;
};

// The device behind each port once the machine's own devices fill the gaps: LPTn is
// /dev/parport(n-1) when it exists, COMn /dev/ttyS(n-1) when the kernel has found a UART
// there. Empty for an absent port. `system_root` is "/" but in tests.
std::array<std::string, kPortCount> ResolvePortDevices(const PortMapping& mapping,
                                                       const std::filesystem::path& system_root);

// Makes what sits at the far end of a virtual cable: the shell gives the virtual TI-92.
using PeerFactory = std::function<std::unique_ptr<LinkPeer>()>;

struct PortAccesses {
    uint64_t reads = 0;
    uint64_t writes = 0;
};

class IoPorts {
  public:
    // Builds the port space anew; the devices are opened only when first claimed.
    void Map(const PortMapping& mapping, const Clock& clock, PeerFactory virtual_peer,
             const std::filesystem::path& system_root = "/");

    // Plugs a device in as port `index` (0..3 COM1..COM4, 4..7 LPT1..LPT4), in place of
    // whatever backed it.
    void Attach(int index, std::string device_name, std::unique_ptr<PortDevice> device);

    // The BIOS data area's port words: the base address of COM1..COM4 and LPT1..LPT4, 0 for an
    // absent port.
    std::array<uint16_t, kPortCount> BiosPortWords() const;
    // The device behind the port at `base`, as the mapping named it.
    std::string DeviceName(uint16_t base) const;

    // Opens the device behind the port at `base` if it is not open yet: the empty text when it
    // is ready, otherwise the message for the user.
    std::string Claim(uint16_t base);
    // Closes it again, so that other programs may use it.
    void Release(uint16_t base);

    // The video card's colour registers answer at their DAC ports, whatever the mapping.
    void ConnectVideo(GraphicsFrame& frame) noexcept { video_ = &frame; }

    // Register access. An address that no open device backs reads FFh and takes no writes.
    // `times` accesses in a row (a driver's settling repeats), each counted; a read gives the
    // last value.
    uint8_t In(uint16_t address, uint16_t times = 1);
    void Out(uint16_t address, uint8_t value, uint16_t times = 1);
    // A driver's wait on the port at `address` found its condition not yet met.
    void Idle(uint16_t address, Host& host, Nanos deadline);
    // That wait is about to fail: see PortDevice::LastLook.
    void LastLook(uint16_t address, Host& host);
    // The characters of a packet follow: see PortDevice::HoldOutput. A port that is not open
    // holds nothing.
    void HoldOutput(uint16_t address);
    void ReleaseOutput(uint16_t address);

    PortAccesses Accesses(uint16_t address) const;
    void ResetCounts();

  private:
    struct Port {
        uint16_t base = 0;
        uint16_t span = 0;
        std::string device_name;
        std::unique_ptr<PortDevice> device;
        bool open = false;
        std::array<PortAccesses, 8> accesses{};
    };
    Port* Find(uint16_t address);
    const Port* Find(uint16_t address) const;

    std::vector<Port> ports_;
    GraphicsFrame* video_ = nullptr;
    mutable size_t last_found_ = 0;
};

}  // namespace kelmo
