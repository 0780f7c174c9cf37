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

// Waits until `holds` is true. On ESC or time-out it sets LinkError and is false: the byte
// operation then ends at once. `port` is the register whose device can make progress meanwhile.
// The clock is read once the condition is first found unmet, and a time-out is declared only
// after one last look at the device.
template <class Condition>
bool WaitFor(Machine& m, Cable& c, uint16_t port, Condition holds) {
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
            host.ports.LastLook(port, host);
            looked_last = true;
        } else {
            host.ports.Idle(port, host, deadline);
        }
        PumpNowAndThen(host, c);
        if (holds()) return true;
    }
}

// ---- the port behind the driver ------------------------------------------------------------

uint16_t DriverBase(const Cable& c) {
    return c.driver == &kSerialDriver ? c.serial_base : c.parallel_data_port;
}

std::string AbsentPortMessage(uint8_t port) {
    const std::string name(PortNames[port]);
    return name + " absent: set " + name + "_DEVICE in kelmo!.ini or choose another port";
}

// True when the selected port can be driven; otherwise the reason is in `fault` and nothing
// has been touched.
bool PortUsable(Machine& m, Cable& c) {
    const uint16_t base = DriverBase(c);
    c.fault = base == 0 ? AbsentPortMessage(c.selected_port) : m.host.ports.Claim(base);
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
    return WaitFor(m, c, c.parallel_status_port, [&] {
        seen = ReadStatus(m, c);
        return (seen & mask) == want;
    });
}

bool WaitStatus(Machine& m, Cable& c, uint8_t mask, uint8_t want) {
    uint8_t seen = 0;
    return WaitStatus(m, c, mask, want, seen);
}

bool WaitAnyLinePulled(Machine& m, Cable& c, uint8_t& seen) {
    return WaitFor(m, c, c.parallel_status_port, [&] {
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
    return WaitFor(m, c, line_status,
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

}  // namespace

const LinkDriver kParallelDriver{ParallelResetLines, ParallelGetByte, ParallelPutByte};
const LinkDriver kSerialDriver{SerialResetLines, SerialGetByte, SerialPutByte};

void ReadPortTable(Machine& m, Cable& c) {
    const auto words = m.host.ports.BiosPortWords();
    for (int n = 1; n <= kLastPort; ++n) c.port_table[n] = words[n - 1];
}

void SelectPort(Machine& m, Cable& c, uint8_t n) {
    if (n < kFirstSerialPort || n > kLastPort) return;
    const uint16_t previous = DriverBase(c);
    if (n != c.selected_port) c.found_model.reset();
    c.selected_port = n;
    if (n < kFirstParallelPort) {
        c.serial_base = c.port_table[n];
        c.driver = &kSerialDriver;
    } else {
        c.parallel_data_port = c.port_table[n];
        c.parallel_status_port =
            c.port_table[n] == 0 ? 0 : static_cast<uint16_t>(c.port_table[n] + 1);
        c.driver = &kParallelDriver;
    }
    // The port left behind is given back, so that other programs may use its device.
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
void HoldOutput(Machine& m, const Cable& c) {
    m.host.ports.HoldOutput(DriverBase(c));
}
void ReleaseOutput(Machine& m, const Cable& c) {
    m.host.ports.ReleaseOutput(DriverBase(c));
}

}  // namespace kelmo
