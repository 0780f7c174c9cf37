// The SilverLink through libusb-1.0: configuration 1, interface 0, one bulk endpoint each way
// (0x81 in and 0x02 out on the cable, read from its descriptors), packets of wMaxPacketSize
// (32 bytes). At open both endpoints are cleared and the cable is reset, so that nothing left
// from an earlier program reaches the calculator. A calculator that is not there (or is off)
// shows as a cable that takes nothing and sends nothing: the link's time-out says so.
#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/device_error.h"
#include "platform/devices/usb_link.h"
#include "platform/host.h"

namespace kelmo {
namespace {

// libusb has nothing of its own to wait on that every system's usbfs offers truthfully (an
// emulated one is always "ready"), so a wait looks again once per USB frame.
constexpr Nanos kUsbFrame = 1'000'000;
// Cancelling a transfer is answered at the next frame; this is far more than it ever takes.
constexpr int kCancelLooks = 50;
// Up to 50 looks of at most 20 ms each bound the wait in Cancel to about one second.
constexpr unsigned kCancelLookMs = 20;
constexpr uint8_t kInterface = 0, kConfiguration = 1;
// These stand when ReadEndpoints cannot read a configuration or finds no bulk endpoint for a
// direction.
constexpr uint8_t kDefaultIn = 0x81, kDefaultOut = 0x02;
// The larger value sizes the transfer buffer, so a packet size read from the cable is clamped to
// it.
constexpr size_t kDefaultPacket = 32, kLargestPacket = 64;
constexpr std::string_view kUdevRule = "60-kelmo-silverlink.rules";

// The numbers are padded to three digits as usbfs names them: bus 1, device 7 gives
// /dev/bus/usb/001/007.
std::string NodeOf(libusb_device* device) {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    return node;
}

// Unpadded, so bus 1, device 7 is "1:7"; a selector has to be written the same way to match.
std::string PlaceOf(libusb_device* device) {
    return std::to_string(libusb_get_bus_number(device)) + ":" +
           std::to_string(libusb_get_device_address(device));
}

bool IsSilverLink(libusb_device* device) {
    libusb_device_descriptor d{};
    return libusb_get_device_descriptor(device, &d) == 0 && d.idVendor == kSilverLinkVendor &&
           d.idProduct == kSilverLinkProduct;
}

// Reading the string needs the device opened, so the result is empty without access to it, as it
// is for a cable that has no serial number.
std::string SerialNumber(libusb_device* device) {
    libusb_device_descriptor d{};
    libusb_device_handle* handle = nullptr;
    if (libusb_get_device_descriptor(device, &d) != 0 || d.iSerialNumber == 0 ||
        libusb_open(device, &handle) != 0) {
        return {};
    }
    std::array<unsigned char, 128> text{};
    const int n = libusb_get_string_descriptor_ascii(handle, d.iSerialNumber, text.data(),
                                                     static_cast<int>(text.size()));
    libusb_close(handle);
    return n > 0 ? std::string(text.begin(), text.begin() + n) : std::string();
}

// The tests that need no device access come first, and a selector with a colon is taken as a place
// only, so it never causes a cable to be opened for its serial number.
bool Picks(const std::string& selector, libusb_device* device) {
    if (selector == kFirstUsbCable) return true;
    if (selector == PlaceOf(device)) return true;
    return selector.find(':') == std::string::npos && selector == SerialNumber(device);
}

// The devices of one enumeration, given back when done.
class DeviceList {
  public:
    // The call fills list_ while count_ is being initialised, so list_ must stay declared before
    // count_: the other way round, its nullptr initialiser would wipe the pointer. A negative
    // error code becomes a count of 0, an empty span.
    explicit DeviceList(libusb_context* context)
        : count_(std::max<ssize_t>(libusb_get_device_list(context, &list_), 0)) {}
    ~DeviceList() {
        // The 1 also drops the list's reference on each device, so a device kept for longer needs
        // a reference of its own, as Find takes.
        if (list_) libusb_free_device_list(list_, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    std::span<libusb_device*> Devices() const { return {list_, static_cast<size_t>(count_)}; }

  private:
    libusb_device** list_ = nullptr;
    ssize_t count_;
};

// One transfer and one buffer serve both directions, so there is a single operation at a time:
// StartSend or StartReceive begins it, and Poll is called until it no longer says Pending. Start
// returns nothing; a refused submission is kept for Poll to report.
class SilverLink final : public UsbLinkDevice {
  public:
    explicit SilverLink(std::string selector) : selector_(std::move(selector)) {}
    ~SilverLink() override {
        // The handle and the transfer belong to the context, so they go before libusb_exit.
        Close();
        if (context_) libusb_exit(context_);
    }
    SilverLink(const SilverLink&) = delete;
    SilverLink& operator=(const SilverLink&) = delete;

    std::string Open() override;
    void Close() override;
    void StartSend(std::span<const uint8_t> bytes) override;
    void StartReceive() override;
    UsbTransferState Poll() override;
    // The view points into the buffer that sends use too: it holds until the next start, and is
    // empty after a send or a Close.
    std::span<const uint8_t> Received() const override {
        return {buffer_.data(), static_cast<size_t>(received_)};
    }
    void Cancel() override;
    void ClearStall() override;
    void Idle(Host& host, Nanos deadline) override {
        host.WaitUntil(std::min(deadline, host.Now() + kUsbFrame));
    }
    size_t PacketSize() const override { return packet_size_; }

  private:
    std::string Find(libusb_device*& found);
    std::string OpenFound(libusb_device* device);
    std::string Claim();
    void ReadEndpoints(libusb_device* device);
    void Start(uint8_t endpoint, size_t length);
    void HandleEventsFor(unsigned ms);
    std::string NotFoundMessage(size_t devices, const std::vector<std::string>& cables) const;

    // Runs while libusb handles events, and only raises the flag; Poll reads the status and length
    // from the transfer afterwards.
    static void LIBUSB_CALL Completed(libusb_transfer* transfer) {
        *static_cast<bool*>(transfer->user_data) = true;
    }

    std::string selector_;
    // Made at the first Open and kept through Close, so that opening again reuses it.
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    libusb_transfer* transfer_ = nullptr;
    std::string node_;
    int lock_fd_ = -1;
    uint8_t in_endpoint_ = kDefaultIn, out_endpoint_ = kDefaultOut;
    size_t packet_size_ = kDefaultPacket;
    std::array<uint8_t, kLargestPacket> buffer_{};
    int received_ = 0;
    bool in_flight_ = false;
    // Its address is handed to libusb with each transfer, so the object must stay where it is
    // while one is in flight.
    bool completed_ = false;
    UsbTransferState failed_start_ = UsbTransferState::Idle;
    bool lost_ = false;  // pulled out while open, and not found since
};

std::string SilverLink::Open() {
    if (handle_) return {};
    if (!context_ && libusb_init(&context_) != 0) {
        context_ = nullptr;
        return "USB: libusb cannot start; is /dev/bus/usb there?";
    }
    libusb_device* device = nullptr;
    std::string error = Find(device);
    if (!device) return error;
    error = OpenFound(device);
    // An open handle holds its own reference to the device, so the one from Find is dropped
    // whether or not the opening succeeded.
    libusb_unref_device(device);
    // Cleared on success only: while the cable is still missing, each further try keeps saying
    // that it was unplugged.
    if (error.empty()) lost_ = false;
    return error;
}

// The cable the selector picks, referenced; otherwise the search that failed, for the user.
std::string SilverLink::Find(libusb_device*& found) {
    const DeviceList list(context_);
    std::vector<std::string> cables;
    for (libusb_device* device : list.Devices()) {
        if (!IsSilverLink(device)) continue;
        cables.push_back(PlaceOf(device));
        if (Picks(selector_, device)) {
            found = libusb_ref_device(device);
            return {};
        }
    }
    if (lost_) return "USB cable unplugged: plug it in again";
    return NotFoundMessage(list.Devices().size(), cables);
}

std::string SilverLink::NotFoundMessage(size_t devices,
                                        const std::vector<std::string>& cables) const {
    const std::string searched = "looked for 0451:e001 among " + std::to_string(devices) +
                                 " USB device" + (devices == 1 ? "" : "s");
    if (cables.empty()) return "no USB link cable found (" + searched + ")";
    std::string at;
    for (const std::string& place : cables) at += (at.empty() ? "" : ", ") + place;
    return "no USB link cable " + selector_ + " (found at " + at + "); set USB_DEVICE";
}

// The node is locked before libusb opens the device. Until the descriptor is in lock_fd_ a failure
// closes it here; from then on Close gives everything back.
std::string SilverLink::OpenFound(libusb_device* device) {
    node_ = NodeOf(device);
    // The lock is the same as on the other ports: a second kelmo is told who holds the cable.
    const int fd = ::open(node_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return error == EACCES || error == EPERM ? UsbNoAccessMessage(node_)
                                                 : DeviceOpenError(kUsbPortName, node_, error);
    }
    if (std::string busy = LockDevice(fd, kUsbPortName, node_); !busy.empty()) {
        ::close(fd);
        return busy;
    }
    lock_fd_ = fd;
    const int opened = libusb_open(device, &handle_);
    if (opened != 0) {
        handle_ = nullptr;
        Close();
        if (opened == LIBUSB_ERROR_ACCESS) return UsbNoAccessMessage(node_);
        return "USB " + node_ + ": " + libusb_strerror(opened) + "; plug the cable in again";
    }
    ReadEndpoints(device);
    return Claim();
}

// Interface 0 claimed, both endpoints cleared, the cable reset (a reset that makes it come back
// as another device is followed at the next open).
std::string SilverLink::Claim() {
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    // Only a busy answer to the configuration counts as a failure here; after other errors the
    // claim decides.
    if (libusb_set_configuration(handle_, kConfiguration) == LIBUSB_ERROR_BUSY ||
        libusb_claim_interface(handle_, kInterface) != 0) {
        const std::string busy = DeviceOpenError(kUsbPortName, node_, EBUSY);
        Close();
        return busy;
    }
    libusb_clear_halt(handle_, out_endpoint_);
    libusb_clear_halt(handle_, in_endpoint_);
    const int reset = libusb_reset_device(handle_);
    // Zero isochronous packets, as the transfer is bulk. If the reset failed, Close frees it
    // again.
    transfer_ = libusb_alloc_transfer(0);
    if (reset == 0 && transfer_) return {};
    Close();
    return "USB " + node_ + ": the cable did not come back from its reset; try again";
}

// Whatever cannot be read leaves the fields as they were. The packet size comes from the in
// endpoint alone.
void SilverLink::ReadEndpoints(libusb_device* device) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0) return;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
        for (uint8_t i = 0; i < setting.bNumEndpoints; ++i) {
            const libusb_endpoint_descriptor& e = setting.endpoint[i];
            // The low two bits of the attributes are the transfer type.
            if ((e.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK) continue;
            if (e.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                in_endpoint_ = e.bEndpointAddress;
                // 32 stays 32, 0 becomes 1 and 512 becomes 64, so a receive never asks for more
                // than the buffer holds.
                packet_size_ = std::clamp<size_t>(e.wMaxPacketSize, 1, kLargestPacket);
            } else {
                out_endpoint_ = e.bEndpointAddress;
            }
        }
    }
    libusb_free_config_descriptor(config);
}

// Works from any half-opened state, as each step checks what is there. The transfer is cancelled
// before it is freed and the handle closed before the lock goes, so the next holder does not meet
// a cable still claimed here. node_ stays, for the messages built afterwards.
void SilverLink::Close() {
    Cancel();
    if (transfer_) libusb_free_transfer(transfer_);
    transfer_ = nullptr;
    if (handle_) {
        libusb_release_interface(handle_, kInterface);
        libusb_close(handle_);
        handle_ = nullptr;
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    received_ = 0;
    failed_start_ = UsbTransferState::Idle;
}

// The transfer before must have finished or been cancelled, since the buffer, the flag and the
// transfer are reused. The last argument of the fill, 0, means no time-out in libusb: the transfer
// stays pending until it ends or Cancel is called.
void SilverLink::Start(uint8_t endpoint, size_t length) {
    received_ = 0;
    completed_ = false;
    failed_start_ = UsbTransferState::Idle;
    if (!transfer_) {
        failed_start_ = UsbTransferState::Failed;
        return;
    }
    libusb_fill_bulk_transfer(transfer_, handle_, endpoint, buffer_.data(),
                              static_cast<int>(length), Completed, &completed_, 0);
    const int submitted = libusb_submit_transfer(transfer_);
    in_flight_ = submitted == 0;
    if (submitted == LIBUSB_ERROR_NO_DEVICE)
        failed_start_ = UsbTransferState::Unplugged;
    else if (submitted != 0)
        failed_start_ = UsbTransferState::Failed;
}

void SilverLink::StartSend(std::span<const uint8_t> bytes) {
    // At most one buffer goes out per call: of 100 bytes, the first 64. They are copied, so the
    // caller's bytes need not outlive the call.
    const size_t n = std::min(bytes.size(), buffer_.size());
    std::copy_n(bytes.begin(), n, buffer_.begin());
    Start(out_endpoint_, n);
}

void SilverLink::StartReceive() {
    Start(in_endpoint_, packet_size_);
}

// Never waits. The end of a transfer is told once, and the next call says Idle; a start that
// failed for a reason other than unplugging is told again until the next start or Close.
UsbTransferState SilverLink::Poll() {
    if (failed_start_ == UsbTransferState::Unplugged) {
        lost_ = true;
        Close();
        return UsbTransferState::Unplugged;
    }
    if (failed_start_ != UsbTransferState::Idle) return failed_start_;
    if (!in_flight_) return UsbTransferState::Idle;
    // A zero time-out handles the events already there and returns.
    timeval now{0, 0};
    libusb_handle_events_timeout_completed(context_, &now, nullptr);
    if (!completed_) return UsbTransferState::Pending;
    in_flight_ = false;
    switch (transfer_->status) {
        case LIBUSB_TRANSFER_COMPLETED:
            // After a send the buffer holds the bytes sent, so the received length stays 0.
            received_ = transfer_->endpoint == in_endpoint_ ? transfer_->actual_length : 0;
            return UsbTransferState::Done;
        case LIBUSB_TRANSFER_STALL:
            return UsbTransferState::Stalled;
        case LIBUSB_TRANSFER_NO_DEVICE:
            lost_ = true;
            Close();
            return UsbTransferState::Unplugged;
        default:
            return UsbTransferState::Failed;
    }
}

void SilverLink::HandleEventsFor(unsigned ms) {
    // The microseconds field must stay below a million, so ms has to be under 1000.
    timeval wait{0, static_cast<suseconds_t>(ms * 1000)};
    libusb_handle_events_timeout_completed(context_, &wait, nullptr);
}

// libusb only asks for the cancellation; the callback still has to come, so events are handled
// until it does or the looks run out. The outcome is dropped: Poll says Idle afterwards.
void SilverLink::Cancel() {
    if (!in_flight_) return;
    libusb_cancel_transfer(transfer_);
    for (int look = 0; look < kCancelLooks && !completed_; ++look) HandleEventsFor(kCancelLookMs);
    in_flight_ = false;
}

// Both directions are cleared because Stalled does not say which endpoint it was. Poll leaves this
// to the caller.
void SilverLink::ClearStall() {
    if (!handle_) return;
    libusb_clear_halt(handle_, in_endpoint_);
    libusb_clear_halt(handle_, out_endpoint_);
}

}  // namespace

// Touches no USB device yet; that begins with Open.
std::unique_ptr<UsbLinkDevice> MakeSilverLink(std::string selector) {
    return std::make_unique<SilverLink>(std::move(selector));
}

std::string UsbNoAccessMessage(const std::string& node) {
    return "USB " + node + ": no access; install the udev rule " + std::string(kUdevRule) +
           " or join group plugdev and log in again";
}

}  // namespace kelmo
