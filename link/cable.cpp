#include "link/cable.h"

#include <algorithm>

#include "machine/machine.h"
#include "platform/devices/uart_registers.h"

namespace kelmo {
namespace {

constexpr uint8_t kEscCharacter = 0x1B;
// About every two bytes on the two-wire cable; a pump costs little more than a poll.
constexpr uint16_t kPollsPerPump = 64;

// Parallel port: data bits that release the lines, status bits that read them.
constexpr uint8_t kReleaseBoth = 0x03, kPullA = 0x02, kPullB = 0x01;
constexpr uint8_t kLineA = 0x20, kLineB = 0x10, kBothLines = kLineA | kLineB;

// The serial driver waits for both transmitter bits: the holding register and the shift
// register empty.
constexpr uint8_t kTransmitterIdle = uart::kTransmitHoldingEmpty | uart::kTransmitterEmpty;

// ---- waiting -------------------------------------------------------------------------------

uint8_t BiosTickByte(const Host& host) {
    return static_cast<uint8_t>(BiosTicksAt(host.Now()));
}

// The first instant at which the BIOS tick counter has reached `ticks`.
Nanos BiosTickStart(uint64_t ticks) {
    const uint64_t timer_ticks = (ticks * kBiosDivisor + kTimerDivisor - 1) / kTimerDivisor;
    return TimerTickStart(timer_ticks);
}

bool EscWaiting(const Host& host) {
    const auto oldest = host.keyboard.Peek();
    return oldest && oldest->ch == kEscCharacter;
}

// A calculator that meets every wait at once never lets a wait sleep, and only a sleep takes
// input from the front end: so the waits pump it every so often, for the user's ESC to reach
// the keyboard buffer and the progress bar to be shown during a long exchange.
void PumpNowAndThen(Host& host, Cable& c) {
    if (++c.polls_since_pump < kPollsPerPump) return;
    c.polls_since_pump = 0;
    host.Pump();
}

// How a wait lets the device behind the driver make progress: a port's register device, or
// the USB cable.
struct PortWait {
    uint16_t port;  // the register whose device can make progress meanwhile
    void Idle(Host& host, Nanos deadline) const { host.ports.Idle(port, host, deadline); }
    void LastLook(Host& host) const { host.ports.LastLook(port, host); }
};

struct UsbWait {
    UsbLinkDevice& usb;
    void Idle(Host& host, Nanos deadline) const { usb.Idle(host, deadline); }
    // Every look at the cable is a poll of its transfer: there is nothing more to look at.
    void LastLook(Host&) const {}
};

// Waits until `holds` is true. On ESC or time-out it sets LinkError and is false: the byte
// operation then ends at once. The clock is read once the condition is first found unmet, and
// a time-out is declared only after one last look at the device.
template <class Wait, class Condition>
bool WaitFor(Machine& m, Cable& c, const Wait& wait, Condition holds) {
    Host& host = m.host;
    PumpNowAndThen(host, c);
    if (holds()) return true;
    const uint64_t start_ticks = BiosTicksAt(host.Now());
    const uint8_t start = static_cast<uint8_t>(start_ticks);
    const Nanos deadline = BiosTickStart(start_ticks + kLinkTimeoutTicks);
    bool looked_last = false;
    for (;;) {
        if (EscWaiting(host)) {
            c.link_error = link_error::kEscPressed;
            return false;
        }
        if (static_cast<uint8_t>(BiosTickByte(host) - start) >= kLinkTimeoutTicks) {
            if (looked_last) {
                c.link_error = link_error::kTimeOut;
                return false;
            }
            wait.LastLook(host);
            looked_last = true;
        } else {
            wait.Idle(host, deadline);
        }
        PumpNowAndThen(host, c);
        if (holds()) return true;
    }
}

// ---- the port behind the driver ------------------------------------------------------------

bool OnUsb(const Cable& c) noexcept {
    return c.driver == &kUsbDriver;
}

// The register base of the selected port; 0 for the USB cable, which has none.
uint16_t DriverBase(const Cable& c) {
    if (OnUsb(c)) return 0;
    return c.driver == &kSerialDriver ? c.serial_base : c.parallel_data_port;
}

std::string AbsentPortMessage(uint8_t port) {
    const std::string name(PortNames[port]);
    return name + " absent: set " + name + "_DEVICE in kelmo!.ini or choose another port";
}

// Opens the device behind the selected port if it is not open yet: the empty text when it is
// ready, otherwise the message for the user.
std::string ClaimPort(Machine& m, const Cable& c) {
    if (c.port_table[c.selected_port] == 0) return AbsentPortMessage(c.selected_port);
    if (OnUsb(c)) return m.host.usb ? m.host.usb->Open() : AbsentPortMessage(c.selected_port);
    return m.host.ports.Claim(DriverBase(c));
}

// True when the selected port can be driven; otherwise the reason is in `fault` and nothing
// has been touched.
bool PortUsable(Machine& m, Cable& c) {
    c.fault = ClaimPort(m, c);
    return c.fault.empty();
}

// Every byte operation starts here: LinkError is cleared, and an unusable port fails at once.
bool BeginByteOperation(Machine& m, Cable& c) {
    c.link_error = link_error::kNone;
    if (PortUsable(m, c)) return true;
    c.link_error = link_error::kTimeOut;
    return false;
}

// ---- parallel two-wire cable ---------------------------------------------------------------

uint16_t Iterations(const Machine& m) {
    return std::clamp<uint16_t>(m.config.parallel_iteration, 1, 64);
}

// Each access is repeated PARALLEL_ITERATION times: the lines' only settling delay.
void WriteData(Machine& m, const Cable& c, uint8_t value) {
    m.host.ports.Out(c.parallel_data_port, value, Iterations(m));
}

uint8_t ReadStatus(Machine& m, const Cable& c) {
    return m.host.ports.In(c.parallel_status_port, Iterations(m));
}

// Waits until the status bits of `mask` read `want`; `seen` gets the status that ended it.
bool WaitStatus(Machine& m, Cable& c, uint8_t mask, uint8_t want, uint8_t& seen) {
    return WaitFor(m, c, PortWait{c.parallel_status_port}, [&] {
        seen = ReadStatus(m, c);
        return (seen & mask) == want;
    });
}

bool WaitStatus(Machine& m, Cable& c, uint8_t mask, uint8_t want) {
    uint8_t seen = 0;
    return WaitStatus(m, c, mask, want, seen);
}

bool WaitAnyLinePulled(Machine& m, Cable& c, uint8_t& seen) {
    return WaitFor(m, c, PortWait{c.parallel_status_port}, [&] {
        seen = ReadStatus(m, c);
        return (seen & kBothLines) != kBothLines;
    });
}

void ParallelResetLines(Machine& m, Cable& c) {
    if (PortUsable(m, c)) WriteData(m, c, kReleaseBoth);
}

// A 1 goes out on line A and is acknowledged on line B, a 0 the other way round.
bool ParallelPutBit(Machine& m, Cable& c, bool one) {
    const uint8_t answer = one ? kLineB : kLineA;
    WriteData(m, c, kReleaseBoth);
    WriteData(m, c, one ? kPullA : kPullB);
    if (!WaitStatus(m, c, answer, 0)) return false;
    WriteData(m, c, kReleaseBoth);
    return WaitStatus(m, c, answer, answer);
}

void ParallelPutByte(Machine& m, Cable& c, uint8_t b) {
    if (!BeginByteOperation(m, c)) return;
    for (int bit = 0; bit < 8; ++bit) {
        if (!ParallelPutBit(m, c, ((b >> bit) & 1) != 0)) return;
    }
}

// Line A low with line B high is a 1; line B low, or both low, is a 0.
bool ParallelGetBit(Machine& m, Cable& c, bool& one) {
    uint8_t seen = 0;
    if (!WaitAnyLinePulled(m, c, seen)) return false;
    one = (seen & kBothLines) == kLineB;
    WriteData(m, c, one ? kPullB : kPullA);
    const uint8_t released = one ? kLineA : kLineB;
    if (!WaitStatus(m, c, released, released)) return false;
    WriteData(m, c, kReleaseBoth);
    return true;
}

uint8_t ParallelGetByte(Machine& m, Cable& c) {
    if (!BeginByteOperation(m, c)) return 0;
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        bool one = false;
        if (!ParallelGetBit(m, c, one)) return byte;
        byte = static_cast<uint8_t>((byte >> 1) | (one ? 0x80 : 0));
    }
    return byte;
}

// ---- serial cable --------------------------------------------------------------------------

uint8_t SerialIn(Machine& m, const Cable& c, uint16_t offset) {
    return m.host.ports.In(static_cast<uint16_t>(c.serial_base + offset));
}

void SerialOut(Machine& m, const Cable& c, uint16_t offset, uint8_t value) {
    m.host.ports.Out(static_cast<uint16_t>(c.serial_base + offset), value);
}

bool WaitLineStatus(Machine& m, Cable& c, uint8_t mask, uint8_t want) {
    const uint16_t line_status = static_cast<uint16_t>(c.serial_base + uart::kLineStatus);
    return WaitFor(m, c, PortWait{line_status},
                   [&] { return (SerialIn(m, c, uart::kLineStatus) & mask) == want; });
}

// The emulated UART takes its registers at once, so no I/O delay follows the writes.
void SerialResetLines(Machine& m, Cable& c) {
    struct RegisterWrite {
        uint16_t offset;
        uint8_t value;
    };
    static constexpr RegisterWrite kProgram[] = {
        {uart::kLineControl, 0x83},   // divisor latch access, 8N1
        {uart::kDivisorLow, 0x0C},    // divisor 12: 9600 baud from 1.8432 MHz
        {uart::kDivisorHigh, 0x00},   //
        {uart::kLineControl, 0x03},   // divisor latch closed, 8N1
        {uart::kModemControl, 0x00},  //
        {uart::kLineStatus, 0x00},    //
        {uart::kModemControl, 0x03},  // DTR and RTS on
    };
    if (!PortUsable(m, c)) return;
    for (const RegisterWrite& w : kProgram) SerialOut(m, c, w.offset, w.value);
}

uint8_t SerialGetByte(Machine& m, Cable& c) {
    if (!BeginByteOperation(m, c)) return 0;
    if (!WaitLineStatus(m, c, kTransmitterIdle, kTransmitterIdle)) return 0;
    SerialIn(m, c, uart::kData);
    if (!WaitLineStatus(m, c, uart::kDataReady, uart::kDataReady)) return 0;
    return SerialIn(m, c, uart::kData);
}

// A byte that arrives after the first read keeps data ready set, and the put times out: the
// calculator must not be sending while the PC sends.
void SerialPutByte(Machine& m, Cable& c, uint8_t b) {
    if (!BeginByteOperation(m, c)) return;
    SerialIn(m, c, uart::kData);
    if (!WaitLineStatus(m, c, uart::kDataReady, 0)) return;
    if (!WaitLineStatus(m, c, kTransmitterIdle, kTransmitterIdle)) return;
    SerialOut(m, c, uart::kData, b);
}

// ---- USB cable -----------------------------------------------------------------------------

// What the finished transfer means for the link: its bytes kept, or LinkError set (with the
// reason in `fault` when the cable went away).
bool UsbOutcome(Cable& c, UsbLinkDevice& usb, UsbTransferState state) {
    switch (state) {
        case UsbTransferState::Done:
            c.usb_received.insert(c.usb_received.end(), usb.Received().begin(),
                                  usb.Received().end());
            return true;
        case UsbTransferState::Stalled:
            usb.ClearStall();
            break;
        case UsbTransferState::Unplugged:
            c.fault = "USB cable unplugged";
            c.usb_unsent.clear();
            break;
        default:
            break;
    }
    c.link_error = link_error::kTimeOut;
    return false;
}

enum class UsbDirection : uint8_t { Send, Receive };

// Waits for the transfer started; on ESC or time-out it is given up. The cable answers a
// receive with an empty packet while it has nothing: that one is asked again.
bool UsbFinish(Machine& m, Cable& c, UsbDirection direction) {
    const bool receiving = direction == UsbDirection::Receive;
    UsbLinkDevice& usb = *m.host.usb;
    UsbTransferState state = UsbTransferState::Pending;
    const bool ended = WaitFor(m, c, UsbWait{usb}, [&] {
        state = usb.Poll();
        if (receiving && state == UsbTransferState::Done && usb.Received().empty()) {
            usb.StartReceive();
            state = UsbTransferState::Pending;
        }
        return state != UsbTransferState::Pending;
    });
    if (!ended) {
        usb.Cancel();
        return false;
    }
    return UsbOutcome(c, usb, state);
}

// What is put goes out a packet at a time.
bool UsbSendUnsent(Machine& m, Cable& c) {
    UsbLinkDevice& usb = *m.host.usb;
    while (!c.usb_unsent.empty()) {
        const size_t n = std::min(c.usb_unsent.size(), usb.PacketSize());
        usb.StartSend({c.usb_unsent.data(), n});
        c.usb_unsent.erase(c.usb_unsent.begin(), c.usb_unsent.begin() + static_cast<ptrdiff_t>(n));
        if (!UsbFinish(m, c, UsbDirection::Send)) {
            c.usb_unsent.clear();
            return false;
        }
    }
    return true;
}

// A new exchange starts with nothing left over from the last one.
void UsbResetLines(Machine& m, Cable& c) {
    c.usb_received.clear();
    c.usb_unsent.clear();
    c.usb_holding = false;
    PortUsable(m, c);
}

uint8_t UsbGetByte(Machine& m, Cable& c) {
    if (!BeginByteOperation(m, c) || !UsbSendUnsent(m, c)) return 0;
    if (c.usb_received.empty()) {
        m.host.usb->StartReceive();
        if (!UsbFinish(m, c, UsbDirection::Receive)) return 0;
    }
    const uint8_t b = c.usb_received.front();
    c.usb_received.pop_front();
    return b;
}

// Outside a packet each byte goes at once, inside it a full USB packet goes when it is full.
void UsbPutByte(Machine& m, Cable& c, uint8_t b) {
    if (!BeginByteOperation(m, c)) return;
    c.usb_unsent.push_back(b);
    if (!c.usb_holding || c.usb_unsent.size() >= m.host.usb->PacketSize()) UsbSendUnsent(m, c);
}

}  // namespace

const LinkDriver kParallelDriver{ParallelResetLines, ParallelGetByte, ParallelPutByte};
const LinkDriver kSerialDriver{SerialResetLines, SerialGetByte, SerialPutByte};
const LinkDriver kUsbDriver{UsbResetLines, UsbGetByte, UsbPutByte};

void ReadPortTable(Machine& m, Cable& c) {
    const auto words = m.host.ports.BiosPortWords();
    for (int n = 1; n < kUsbPort; ++n) c.port_table[n] = words[n - 1];
    c.port_table[kUsbPort] = m.host.usb ? 1 : 0;
}

void SelectPort(Machine& m, Cable& c, uint8_t n) {
    if (n < kFirstSerialPort || n > kLastPort) return;
    const bool was_usb = OnUsb(c);
    const uint16_t previous = DriverBase(c);
    if (n != c.selected_port) c.found_model.reset();
    c.selected_port = n;
    if (n == kUsbPort) {
        c.driver = &kUsbDriver;
    } else if (n < kFirstParallelPort) {
        c.serial_base = c.port_table[n];
        c.driver = &kSerialDriver;
    } else {
        c.parallel_data_port = c.port_table[n];
        c.parallel_status_port =
            c.port_table[n] == 0 ? 0 : static_cast<uint16_t>(c.port_table[n] + 1);
        c.driver = &kParallelDriver;
    }
    // The port left behind is given back, so that other programs may use its device.
    if (was_usb && !OnUsb(c) && m.host.usb) m.host.usb->Close();
    if (previous != 0 && previous != DriverBase(c)) m.host.ports.Release(previous);
    c.fault.clear();
}

void ResetLines(Machine& m, Cable& c) {
    c.driver->reset_lines(m, c);
}
uint8_t GetByte(Machine& m, Cable& c) {
    return c.driver->get_byte(m, c);
}
void PutByte(Machine& m, Cable& c, uint8_t b) {
    c.driver->put_byte(m, c, b);
}
void HoldOutput(Machine& m, Cable& c) {
    if (OnUsb(c)) c.usb_holding = true;
    else m.host.ports.HoldOutput(DriverBase(c));
}

// A packet that failed on the way is not sent on.
void ReleaseOutput(Machine& m, Cable& c) {
    if (!OnUsb(c)) {
        m.host.ports.ReleaseOutput(DriverBase(c));
        return;
    }
    c.usb_holding = false;
    if (c.link_error != link_error::kNone) c.usb_unsent.clear();
    else if (m.host.usb) UsbSendUnsent(m, c);
}

}  // namespace kelmo
