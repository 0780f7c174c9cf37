// An emulated SilverLink for the real driver and the real libusb: a umockdev testbed holds a
// USB device 0451:e001 (its sysfs attributes, its descriptors and its device node), and a
// handler of the node's ioctls answers usbfs as the kernel would (claim, reset, bulk URBs
// submitted and reaped), handing the bytes to and from a calculator at the far end (the
// virtual TI-92). The program must run with libumockdev-preload loaded.
//
// The handler runs in umockdev's own thread while the program waits in its ioctl, so the two
// never run at once; the test sets faults and looks at the calculator between link operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/link_peer.h"

namespace kelmo::test {

// What the emulated cable does wrong, from the next transfer on.
struct CableFaults {
    // The cable is pulled out once this many bytes have passed it, both ways, counted from
    // when the fault was set: the transfer in flight fails and the device leaves the bus.
    std::optional<size_t> unplug_after_bytes;
    // The IN endpoint answers the next receive with STALL (until it is cleared).
    bool stall_in = false;
    // The cable takes nothing and sends nothing: no calculator behind it, or one that is off.
    bool silent = false;
    // How many of the calculator's pending bytes (at most a packet) the next IN packet carries;
    // 0 makes an empty packet. Unset: as many as there are.
    std::function<size_t(size_t pending)> packet_bytes;
};

class SilverLinkTestbed {
  public:
    // `clock` is the time the calculator sees; `calculator` may be null (a cable with nothing
    // behind it).
    SilverLinkTestbed(const Clock& clock, std::unique_ptr<LinkPeer> calculator);
    ~SilverLinkTestbed();
    SilverLinkTestbed(const SilverLinkTestbed&) = delete;
    SilverLinkTestbed& operator=(const SilverLinkTestbed&) = delete;

    // True when the preload library is there, so that the program sees the testbed.
    static bool InMockEnvironment();

    // Plugs the cable in (again) at the next address of bus 1; Unplug pulls it out.
    void Plug();
    void Unplug();
    bool Plugged() const;
    std::string Node() const;      // /dev/bus/usb/001/NNN
    std::string Place() const;     // "1:NNN", as USB_DEVICE takes it
    std::string Root() const;      // the testbed's folder (UMOCKDEV_DIR)
    std::string NodeFile() const;  // the file that stands for the node in the testbed
    static constexpr const char* kSerialNumber = "KELMO-SLV-0001";

    void SetFaults(CableFaults faults);
    // Bytes that have passed the cable, both ways, since it was made.
    size_t BytesPassed() const;
    // Resets of the cable so far.
    int Resets() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace kelmo::test
