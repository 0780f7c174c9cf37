// The USB link cable (TI-GRAPH LINK USB, "SilverLink", USB id 0451:e001) as a byte pipe: the
// PC's bytes go out on its bulk OUT endpoint, the calculator's come in on its bulk IN endpoint,
// at most a packet at a time. A transfer is started, looked at without blocking and waited for
// through the host, so that the link's own time-out and ESC hold as on the other cables.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/clock.h"

namespace kelmo {

struct Host;

// The SilverLink's USB id, and the name of its port.
inline constexpr uint16_t kSilverLinkVendor = 0x0451, kSilverLinkProduct = 0xE001;
inline constexpr std::string_view kUsbPortName = "USB";
// What USB_DEVICE says without a value of its own: the first SilverLink found.
inline constexpr std::string_view kFirstUsbCable = "auto";

enum class UsbTransferState : uint8_t {
    Idle,       // none started
    Pending,    // started, not yet complete
    Done,       // complete: for a receive, Received() holds its bytes (perhaps none)
    Stalled,    // the endpoint answered STALL
    Unplugged,  // the cable went away; it is closed
    Failed,     // anything else
};

class UsbLinkDevice {
  public:
    virtual ~UsbLinkDevice() = default;
    // Finds the cable, opens it for this program alone and resets it; the empty text when it
    // is ready (or already was), otherwise the message for the user.
    virtual std::string Open() = 0;
    // Gives the cable back to the system.
    virtual void Close() = 0;
    // One transfer at a time: sends `bytes` (at most PacketSize()), or receives up to a packet.
    virtual void StartSend(std::span<const uint8_t> bytes) = 0;
    virtual void StartReceive() = 0;
    // Where the transfer stands now; never blocks.
    virtual UsbTransferState Poll() = 0;
    virtual std::span<const uint8_t> Received() const = 0;
    // Gives up the transfer in flight; it is over when this returns.
    virtual void Cancel() = 0;
    // Clears a stall on both endpoints.
    virtual void ClearStall() = 0;
    // A wait found the transfer not yet complete: sleeps until it may be, not past `deadline`.
    virtual void Idle(Host& host, Nanos deadline) = 0;
    virtual size_t PacketSize() const = 0;
};

// The SilverLink that `selector` picks through libusb: "auto" (the first found), "BUS:ADDRESS"
// (decimal, as lsusb shows them) or the cable's serial number.
std::unique_ptr<UsbLinkDevice> MakeSilverLink(std::string selector);

// The message for a cable whose device node cannot be opened for lack of rights.
std::string UsbNoAccessMessage(const std::string& node);

}  // namespace kelmo
