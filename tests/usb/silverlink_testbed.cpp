/*
 * Plays a USB link cable on a umockdev bus, so that a program using the usbdevfs ioctls can be
 * tested without hardware. Each request reaches Handle, which answers it and completes the client
 * once. Submitted URBs wait in one queue and are served when the program asks to reap: Progress
 * then moves bytes between their buffers and the simulated calculator, and finished URBs go to a
 * second queue for collection. Cancelled ones have a queue of their own. All of this works on one
 * State object, whose faults can stall, silence, shorten or cut the traffic. Plug and Unplug can
 * alternate, each plug giving the device a new address.
 */
#include "tests/usb/silverlink_testbed.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kelmo::test {
namespace {

// Goes into the endpoint descriptors as a single byte and also caps what one bulk-in URB returns
// in Progress.
constexpr size_t kPacketSize = 32;
// Advertised in the device descriptor. ControlUrb does not compare against it: any string index
// other than 0 gets the serial number.
constexpr uint8_t kSerialIndex = 3;

// The cable's descriptors as the kernel keeps them: device, configuration 1 with interface 0
// (vendor class) and its two bulk endpoints of 32 bytes, 0x81 in and 0x02 out.
const std::vector<uint8_t> kDescriptors = {
    0x12, 0x01, 0x10, 0x01, 0x00,        0x00, 0x00, 0x08,         0x51,
    0x04, 0x01, 0xE0, 0x03, 0x01,        0x01, 0x02, kSerialIndex, 0x01,  // device
    0x09, 0x02, 0x20, 0x00, 0x01,        0x01, 0x00, 0x80,         0x32,  // configuration
    0x09, 0x04, 0x00, 0x00, 0x02,        0xFF, 0x00, 0x00,         0x00,  // interface
    0x07, 0x05, 0x81, 0x02, kPacketSize, 0x00, 0x00,                      // bulk in
    0x07, 0x05, 0x02, 0x02, kPacketSize, 0x00, 0x00,                      // bulk out
};

// umockdev's device format reads the node's bytes in upper-case hex only.
std::string UpperHex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char two[3];
    for (const uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        text += two;
    }
    return text;
}

// Bus and device numbers have three digits in node names, so address 2 becomes "002".
std::string Three(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

// A URB the program has submitted and not yet reaped: its local copy and that of its buffer.
struct Urb {
    // Both pointers are references from umockdev_ioctl_data_resolve. Copies of an Urb share them
    // without counting, so an Urb may sit in only one queue at a time and is released once, by
    // Reap or Drop.
    UMockdevIoctlData* urb = nullptr;
    UMockdevIoctlData* buffer = nullptr;
    usbdevfs_urb* Fields() const { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
    bool In() const { return (Fields()->endpoint & 0x80) != 0; }
    bool Control() const { return Fields()->type == USBDEVFS_URB_TYPE_CONTROL; }
};

// A nonzero error makes the program's ioctl return -1 with that errno; otherwise it returns 0.
void Complete(UMockdevIoctlClient* client, int error = 0) {
    umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
}

}  // namespace

struct SilverLinkTestbed::State {
    State(const Clock& clock_in, std::unique_ptr<LinkPeer> calculator_in)
        : clock(clock_in), calculator(std::move(calculator_in)) {}

    // Held by reference, so the clock must outlive the testbed.
    const Clock& clock;
    // May be null: bytes sent out are then counted and dropped, and bulk-in URBs stay in flight.
    std::unique_ptr<LinkPeer> calculator;
    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* handler = nullptr;
    int address = 1;  // the root hub's; the cable takes the next one at each plug
    // Kept after the cable is pulled out. Being non-empty tells Plug that a handler is still
    // attached to the node of the current address.
    std::string syspath;
    bool plugged = false;
    bool gone = false;  // pulled out while the program had it open
    CableFaults faults;
    // Counts both directions and is never set back, not even by a new plug; fault_base is its
    // value when the faults were last set.
    size_t bytes_passed = 0;
    size_t fault_base = 0;
    int resets = 0;
    // A URB enters in_flight on submit, then moves to done when served or cut off, or to discarded
    // when the program cancels it.
    std::vector<Urb> in_flight, done, discarded;

    std::string Node() const { return "/dev/bus/usb/001/" + Three(address); }

    bool Handle(UMockdevIoctlClient* client);
    void Progress();
    bool PassByte();
    void Finish(Urb& urb, int status, int actual);
    void Reap(UMockdevIoctlClient* client, std::vector<Urb>& from);
    void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void ControlUrb(Urb& urb);
    void PullOut();
    void Drop(std::vector<Urb>& urbs);
};

namespace {

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer state) {
    return static_cast<SilverLinkTestbed::State*>(state)->Handle(client) ? TRUE : FALSE;
}

}  // namespace

bool SilverLinkTestbed::State::Handle(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const bool reap = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    // Reaping must still work after the cable is gone, or the program could not collect the URBs
    // that PullOut ended.
    if (gone && !reap) {
        Complete(client, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* caps =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
            const uint32_t bits = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                  USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            umockdev_ioctl_data_update(
                caps, 0, reinterpret_cast<guint8*>(const_cast<uint32_t*>(&bits)), sizeof bits);
            g_object_unref(caps);
            Complete(client);
            return true;
        }
        case USBDEVFS_RESET:
            ++resets;
            Complete(client);
            return true;
        case USBDEVFS_CLEAR_HALT:
            // The halt is cleared whichever endpoint the request names.
            faults.stall_in = false;
            Complete(client);
            return true;
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_RESETEP:
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:
            Complete(client);
            return true;
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            Complete(client, ENODATA);  // no kernel driver holds the interface
            return true;
        case USBDEVFS_SUBMITURB:
            Submit(client, arg);
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            // This is the only place where traffic advances, so a URB does nothing between its
            // submission and the next reap. Neither reap request blocks here: with nothing
            // finished, both get EAGAIN.
            Progress();
            if (!discarded.empty())
                Reap(client, discarded);
            else if (!done.empty())
                Reap(client, done);
            else
                Complete(client, gone ? ENODEV : EAGAIN);
            return true;
        case USBDEVFS_DISCARDURB: {
            // The argument is the program's own URB address, which is matched against the address
            // each local copy was resolved from.
            const gulong address_of_urb = *reinterpret_cast<gulong*>(arg->data);
            const auto hit = std::find_if(in_flight.begin(), in_flight.end(), [&](const Urb& u) {
                return u.urb->client_addr == address_of_urb;
            });
            // A URB already served is no longer in flight, so discarding it fails with EINVAL and
            // it is still reaped from done.
            if (hit == in_flight.end()) {
                Complete(client, EINVAL);
                return true;
            }
            Finish(*hit, -ENOENT, 0);
            // Copied before the erase, which invalidates the iterator.
            discarded.push_back(*hit);
            in_flight.erase(hit);
            Complete(client);
            return true;
        }
        default:
            Complete(client, ENOTTY);
            return true;
    }
}

void SilverLinkTestbed::State::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    Urb urb;
    urb.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    // The length comes from the local copy, so the URB itself has to be resolved before its
    // buffer.
    const int length = urb.Fields()->buffer_length;
    urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                             static_cast<gsize>(length), nullptr);
    in_flight.push_back(urb);
    Complete(client);
}

// A URB's end as the kernel writes it back into the program's copy. Only these two fields are
// written: the buffer pointer between them is the testbed's own copy's.
void SilverLinkTestbed::State::Finish(Urb& urb, int status, int actual) {
    umockdev_ioctl_data_update(urb.urb, offsetof(usbdevfs_urb, status),
                               reinterpret_cast<guint8*>(&status), sizeof status);
    umockdev_ioctl_data_update(urb.urb, offsetof(usbdevfs_urb, actual_length),
                               reinterpret_cast<guint8*>(&actual), sizeof actual);
}

void SilverLinkTestbed::State::Reap(UMockdevIoctlClient* client, std::vector<Urb>& from) {
    // The queue must not be empty. The entry is copied out because the erase destroys it.
    Urb urb = from.front();
    from.erase(from.begin());
    UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                             0, sizeof(void*), nullptr);
    // The program gets back the address of its own URB, so this has to happen before the local
    // copy is released.
    umockdev_ioctl_data_set_ptr(pointer, 0, urb.urb);
    g_object_unref(pointer);
    g_object_unref(urb.buffer);
    g_object_unref(urb.urb);
    Complete(client);
}

// One more byte may pass; false once the cable has been pulled out.
bool SilverLinkTestbed::State::PassByte() {
    // With a limit of 5 and fault_base at 100, the bytes that raise the count from 100 to 105 pass
    // and the next one pulls the cable; a limit of 0 pulls it at the first byte. The limit stays
    // in force after a new plug until SetFaults is called.
    if (faults.unplug_after_bytes && bytes_passed - fault_base >= *faults.unplug_after_bytes) {
        PullOut();
        return false;
    }
    ++bytes_passed;
    return true;
}

// The URBs in flight are served in order, as far as the calculator allows now.
void SilverLinkTestbed::State::Progress() {
    while (!gone && !in_flight.empty() && !faults.silent) {
        Urb& urb = in_flight.front();
        const int length = urb.Fields()->buffer_length;
        const Nanos now = clock.Now();
        if (urb.Control()) {
            ControlUrb(urb);
        } else if (!urb.In()) {
            for (int i = 0; i < length; ++i) {
                // PullOut has already finished this URB and emptied in_flight, so the reference is
                // dead and must not be touched again.
                if (!PassByte()) return;
                if (calculator) calculator->ReceiveByte(urb.buffer->data[i], now);
            }
            Finish(urb, 0, length);
        } else if (faults.stall_in) {
            Finish(urb, -EPIPE, 0);
        } else {
            // With nothing to read the URB stays in flight, as a device that answers NAK would
            // leave it, and those queued behind it wait too.
            if (!calculator || !calculator->PendingByte(now)) return;
            // One URB takes at most one packet: a 64-byte buffer gives 32. If packet_bytes then
            // returns 5, up to 5 bytes are taken; 40 is cut back to 32, and 0 ends the URB with an
            // empty packet.
            const size_t most = std::min<size_t>(static_cast<size_t>(length), kPacketSize);
            const size_t wanted =
                faults.packet_bytes ? std::min(faults.packet_bytes(most), most) : most;
            std::vector<uint8_t> packet;
            while (packet.size() < wanted) {
                // PendingByte only looks; ByteTaken consumes. PassByte stands between them, so a
                // byte at which the cable is pulled is never taken from the calculator.
                const auto byte = calculator->PendingByte(now);
                if (!byte) break;
                if (!PassByte()) return;
                packet.push_back(*byte);
                calculator->ByteTaken(now);
            }
            if (!packet.empty())
                umockdev_ioctl_data_update(urb.buffer, 0, packet.data(),
                                           static_cast<gint>(packet.size()));
            Finish(urb, 0, static_cast<int>(packet.size()));
        }
        done.push_back(urb);
        in_flight.erase(in_flight.begin());
    }
}

// Of the control requests only the string descriptors are asked for: the languages and the
// serial number. A control URB's buffer holds the 8 setup bytes, then room for the answer.
void SilverLinkTestbed::State::ControlUrb(Urb& urb) {
    constexpr size_t kSetup = 8;
    constexpr uint8_t kGetDescriptor = 0x06, kStringType = 0x03;
    const uint8_t* setup = urb.buffer->data;
    // Setup fields are little-endian. Bytes 0x03, 0x03 give 0x0303: descriptor type 3 in the high
    // byte, string index 3 in the low one.
    const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
    const size_t room = static_cast<size_t>(setup[6] | setup[7] << 8);
    // Anything else is answered with a stall, the USB way of refusing a control request.
    if (setup[1] != kGetDescriptor || (value >> 8) != kStringType) {
        Finish(urb, -EPIPE, 0);
        return;
    }
    std::vector<uint8_t> reply{0, kStringType};
    if ((value & 0xFF) == 0) {
        // Index 0 asks for the language list; this is 0x0409, US English, low byte first.
        reply.insert(reply.end(), {0x09, 0x04});
    } else {
        // String descriptors are UTF-16LE, so each ASCII character is followed by a zero byte.
        for (const char* c = kSerialNumber; *c; ++c) reply.insert(reply.end(), {uint8_t(*c), 0});
    }
    // The length byte covers the two header bytes and the full text, even if less is sent: the
    // language reply says 4, and with room for 2 only the header goes back. Programs use this to
    // learn the size first.
    reply[0] = static_cast<uint8_t>(reply.size());
    const size_t n = std::min(reply.size(), room);
    umockdev_ioctl_data_update(urb.buffer, kSetup, reply.data(), static_cast<gint>(n));
    // The actual length leaves out the 8 setup bytes, as the kernel counts it.
    Finish(urb, 0, static_cast<int>(n));
}

void SilverLinkTestbed::State::Drop(std::vector<Urb>& urbs) {
    for (Urb& u : urbs) {
        g_object_unref(u.buffer);
        g_object_unref(u.urb);
    }
    urbs.clear();
}

// The device leaves the bus: as the kernel does, the URBs in flight end with ESHUTDOWN and can
// still be reaped, everything else fails with ENODEV; a remove event says so, and the files go.
void SilverLinkTestbed::State::PullOut() {
    // Runs before the queue is cleared, so each URB moves to done with its status already written.
    for (Urb& urb : in_flight) {
        Finish(urb, -ESHUTDOWN, 0);
        done.push_back(urb);
    }
    in_flight.clear();
    gone = true;
    // The calculator's end of the link went dead with it: it gives its exchange up, as it does
    // on its own once its time-out runs out.
    if (calculator) calculator->ByteAbandoned(clock.Now());
    // A cable already pulled by a fault sends no second remove event when Unplug or the destructor
    // follows.
    if (!plugged) return;
    // The event goes out while the device still exists under syspath; only then are its files
    // removed.
    umockdev_testbed_uevent(testbed, syspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed, syspath.c_str());
    plugged = false;
}

SilverLinkTestbed::SilverLinkTestbed(const Clock& clock, std::unique_ptr<LinkPeer> calculator)
    : state_(std::make_unique<State>(clock, std::move(calculator))) {
    // Testbed and handler have to exist before Plug, which attaches one to the other. The signal
    // keeps a raw pointer to the State, which stays at one heap address for the testbed's life.
    state_->testbed = umockdev_testbed_new();
    state_->handler = umockdev_ioctl_base_new();
    g_signal_connect(state_->handler, "handle-ioctl", G_CALLBACK(OnIoctl), state_.get());
    Plug();
}

SilverLinkTestbed::~SilverLinkTestbed() {
    // Moves what is in flight to done; the queues are then emptied before the handler and testbed
    // are released.
    Unplug();
    state_->Drop(state_->in_flight);
    state_->Drop(state_->done);
    state_->Drop(state_->discarded);
    g_object_unref(state_->handler);
    g_object_unref(state_->testbed);
}

// umockdev's own check wants its library first in LD_PRELOAD, where AddressSanitizer's must be.
bool SilverLinkTestbed::InMockEnvironment() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void SilverLinkTestbed::Plug() {
    State& s = *state_;
    if (s.plugged) return;
    // Must come before the address changes, since Node() still has to name the old node.
    if (!s.syspath.empty()) umockdev_testbed_detach_ioctl(s.testbed, s.Node().c_str(), nullptr);
    // The first plug yields address 2, the next 3, so a program can tell a replugged cable from
    // the earlier one.
    ++s.address;
    s.gone = false;
    // URBs left unreaped from the previous plug belong to a device that no longer exists.
    s.Drop(s.in_flight);
    s.Drop(s.done);
    s.Drop(s.discarded);
    GError* error = nullptr;
    // Attached before the device is added, so the node has its handler from the moment it appears.
    if (!umockdev_testbed_attach_ioctl(s.testbed, s.Node().c_str(), s.handler, &error)) {
        throw std::runtime_error(std::string("umockdev: ") + error->message);
    }
    const std::string address = Three(s.address);
    const std::string hex = UpperHex(kDescriptors);
    // The same hex text serves as the node's contents and the sysfs descriptors file, so both
    // views agree. The ids and the device number are spelled out again as properties and
    // attributes and have to be changed together with the descriptors.
    const std::string device =
        "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" + address + "\n" + "N: bus/usb/001/" +
        address + "=" + hex + "\n" + "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\n" +
        "E: DEVNUM=" + address + "\nE: DEVNAME=" + s.Node() + "\n" + "E: PRODUCT=451/e001/103\n" +
        // sysfs values end with a newline, written \n in the format
        "A: busnum=1\\n\nA: devnum=" + std::to_string(s.address) + "\\n\n" +
        "A: idVendor=0451\\n\nA: idProduct=e001\\n\nA: speed=12\\n\n" +
        "A: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n" + "A: serial=" + kSerialNumber +
        "\n" + "H: descriptors=" + hex + "\n";
    if (!umockdev_testbed_add_from_string(s.testbed, device.c_str(), &error)) {
        throw std::runtime_error(std::string("umockdev: ") + error->message);
    }
    s.syspath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + address;
    s.plugged = true;
}

void SilverLinkTestbed::Unplug() {
    state_->PullOut();
}

bool SilverLinkTestbed::Plugged() const {
    return state_->plugged;
}

std::string SilverLinkTestbed::Node() const {
    return state_->Node();
}

std::string SilverLinkTestbed::Place() const {
    // Bus and address without padding, such as "1:2", unlike the three digits in Node().
    return "1:" + std::to_string(state_->address);
}

std::string SilverLinkTestbed::Root() const {
    gchar* root = umockdev_testbed_get_root_dir(state_->testbed);
    // The root directory string is allocated by the library, so it is copied and then freed.
    std::string text(root);
    g_free(root);
    return text;
}

std::string SilverLinkTestbed::NodeFile() const {
    // The path of the file inside the testbed's root, for code that does not go through umockdev's
    // path redirection; Node() is the path the program under test uses.
    return Root() + "/dev/bus/usb/001/" + Three(state_->address);
}

void SilverLinkTestbed::SetFaults(CableFaults faults) {
    state_->faults = std::move(faults);
    // Restarts the count for unplug_after_bytes, so the limit applies to bytes passed from this
    // call on.
    state_->fault_base = state_->bytes_passed;
}

size_t SilverLinkTestbed::BytesPassed() const {
    return state_->bytes_passed;
}

int SilverLinkTestbed::Resets() const {
    return state_->resets;
}

}  // namespace kelmo::test
