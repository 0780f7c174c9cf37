// The 8250 UART that the serial driver programs, emulated on a serial line: a tty, a USB-serial
// adapter, a pseudo-terminal or the virtual calculator's byte stream. It keeps the chip's
// timing rather than a buffered device's: a received byte reaches the receive register no
// sooner than one character time after the one before it, data ready means a byte that has not
// been read, and a read of the receive register with no new byte returns the old value and
// consumes nothing. So "read the receive register once and throw the value away" never eats a
// byte of a packet that arrives in one burst.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/devices/port_device.h"
#include "platform/devices/uart_registers.h"

namespace kelmo {

enum class Parity : uint8_t { None, Odd, Even, Mark, Space };

struct LineSettings {
    uint32_t baud = 9600;
    uint8_t data_bits = 8;
    Parity parity = Parity::None;
    uint8_t stop_bits = 1;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;

    // A start bit, the data bits, the parity bit and the stop bits.
    Nanos CharacterTime() const noexcept;
};

// What carries the characters. Times are the host clock's.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    virtual std::string Open() = 0;
    virtual void Close() = 0;
    virtual void Configure(const LineSettings& settings) = 0;
    virtual void SetModemLines(bool dtr, bool rts) = 0;
    // A character starts out at `now`; its last stop bit has gone at `done`.
    virtual void Transmit(uint8_t byte, Nanos now, Nanos done) = 0;
    // Characters whose time has come have reached the far end.
    virtual void Deliver(Nanos now) = 0;
    // True while characters are still on their way out of this machine.
    virtual bool Draining() = 0;
    // The next character from the far end, once it is on its way; it stays until Take.
    virtual std::optional<uint8_t> Incoming(Nanos now) = 0;
    virtual void Take(Nanos now) = 0;
    // Drops what has come in and not been taken.
    virtual void FlushInput(Nanos now) = 0;
    // Nothing is due but what the line itself brings: sleep until it does or until `until`.
    virtual void Sleep(Host& host, Nanos until) = 0;
    // The characters transmitted between these may reach the device together: see
    // PortDevice::HoldOutput.
    virtual void HoldOutput() {}
    virtual void ReleaseOutput() {}
};

class Uart8250 final : public PortDevice {
  public:
    Uart8250(const Clock& clock, std::unique_ptr<SerialLine> line)
        : clock_(clock), line_(std::move(line)) {}
    ~Uart8250() override { Close(); }

    std::string Open() override;
    void Close() override;
    uint8_t In(uint16_t offset) override;
    void Out(uint16_t offset, uint8_t value) override;
    void Idle(Host& host, Nanos deadline) override;
    // What the line has now came while the program did not look: it is taken as having come
    // in at the line's pace right after what came before.
    void LastLook(Host& host) override;
    void HoldOutput() override;
    void ReleaseOutput() override;

    const LineSettings& Settings() const noexcept { return settings_; }
    uint8_t ModemControl() const noexcept { return modem_control_; }

  private:
    bool DivisorLatched() const noexcept {
        return (line_control_ & uart::kDivisorLatchAccess) != 0;
    }
    uint8_t ReadData();
    uint8_t ReadLineStatus();
    void WriteData(uint8_t value);
    void WriteLineControl(uint8_t value);
    void Reconfigure();
    void FlushReceiver();
    // Brings the receiver up to the clock: hands over what has gone out, notes when the next
    // incoming character is complete, and moves it into the receive register once that is free.
    // A character first seen now began no sooner than `earliest` (now, unless the program was
    // late to look), nor before the one ahead of it ended: the line keeps its own clock.
    void Sync(Nanos now) { Sync(now, now); }
    void Sync(Nanos now, Nanos earliest);
    bool TransmitterIdle(Nanos now);
    // The driver reads the receive register once before it waits for a byte, and throws the
    // value away. Were a character that came while the PC was late that value, it would be
    // lost; so the next one moves in only once the PC has read the empty register.
    bool ReceiverFree() const noexcept { return !data_ready_ && ready_for_next_; }

    const Clock& clock_;
    std::unique_ptr<SerialLine> line_;
    bool open_ = false;
    LineSettings settings_;
    uint8_t line_control_ = 0x03;
    uint8_t modem_control_ = 0;
    uint8_t divisor_low_ = 12, divisor_high_ = 0;
    uint8_t interrupt_enable_ = 0, scratch_ = 0;
    uint8_t receive_ = 0;
    bool data_ready_ = false;
    // The PC has read the empty receive register: it is ready for the next character.
    bool ready_for_next_ = true;
    Nanos transmit_done_ = 0;
    bool transmitter_awaited_ = false;  // the PC has seen the transmitter busy since its last write
    std::optional<Nanos> incoming_complete_;
    Nanos last_complete_ = 0;
};

}  // namespace kelmo
