// A serial device of this machine as the line behind an emulated UART: a UART (/dev/ttyS0), a
// USB-serial adapter (/dev/ttyUSB0) or a pseudo-terminal, in raw mode, opened for this program
// alone. The divisor becomes the baud rate, the line control the character format, the modem
// control DTR and RTS. A pseudo-terminal has no modem lines: there DTR and RTS are kept in the
// modem control register only.
#pragma once

#include <termios.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/uart8250.h"

namespace kelmo {

class TermiosLine final : public SerialLine {
  public:
    TermiosLine(std::string port_name, std::string path)
        : port_name_(std::move(port_name)), path_(std::move(path)) {}
    ~TermiosLine() override { Close(); }
    TermiosLine(const TermiosLine&) = delete;
    TermiosLine& operator=(const TermiosLine&) = delete;

    std::string Open() override;
    void Close() override;
    void Configure(const LineSettings& settings) override;
    void SetModemLines(bool dtr, bool rts) override;
    void Transmit(uint8_t byte, Nanos now, Nanos done) override;
    void Deliver(Nanos now) override;
    bool Draining() override;
    std::optional<uint8_t> Incoming(Nanos now) override;
    void Take(Nanos now) override;
    void FlushInput(Nanos now) override;
    void Sleep(Host& host, Nanos until) override;
    void HoldOutput() override;
    void ReleaseOutput() override;

  private:
    void SendHeld();
    void FlushOutput();

    std::string port_name_;
    std::string path_;
    int fd_ = -1;
    termios saved_{};
    bool modem_lines_settable_ = true;  // false once the device refused (a pseudo-terminal does)
    bool readable_ = false;             // a wait found input waiting in the device
    bool hands_over_at_once_ = false;   // a pseudo-terminal: no line paces what is written
    // How the characters of the packet being written go out.
    enum class PacketOutput : uint8_t { AtOnce, FirstAtOnce, Held };
    PacketOutput packet_output_ = PacketOutput::AtOnce;
    size_t queued_at_most_ = 0;         // what the kernel last said it held, and written since
    Nanos drain_look_ = 130'000;        // an eighth of a character time, set by Configure
    std::deque<uint8_t> received_;
    std::vector<uint8_t> held_;   // transmitted, not yet handed to the device
    std::deque<uint8_t> unsent_;  // what the kernel could not take yet
};

// The UART of a port backed by the serial device at `path`.
std::unique_ptr<Uart8250> MakeTermiosUart(const Clock& clock, std::string port_name,
                                          std::string path);

// True when the device is a serial port that really exists: the kernel lists a /dev/ttyS* for
// every possible 8250 port, and gives a port type only to those it has found.
bool IsRealUart(const std::string& sysfs_tty_dir);

}  // namespace kelmo
