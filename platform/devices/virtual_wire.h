// The virtual cables: the two-wire cable on a parallel port, and the serial cable's byte
// stream. The calculator at their far end is a LinkPeer (the virtual TI-92, or a test's peer);
// the cable does the bit handshake or the character pacing on its behalf. Everything runs in
// lockstep with the PC's driver, on the host clock: the calculator's end reacts when the PC
// writes the data register or reads the status register, and time passes only while the PC
// waits.
#pragma once

#include <deque>
#include <memory>
#include <utility>

#include "platform/devices/link_peer.h"
#include "platform/devices/uart8250.h"

namespace kelmo {

// How often a wait looks again at a calculator that has nothing to say.
inline constexpr Nanos kPeerPollInterval = 1'000'000;  // 1 ms
// The calculator gives up a byte whose handshake has stood still this long.
inline constexpr Nanos kCalculatorBitTimeout = 1'000'000'000;

// Two open-collector wires: a wire is low while either end pulls it.
struct TwoWires {
    bool pc_pulls_a = false, pc_pulls_b = false;
    bool calc_pulls_a = false, calc_pulls_b = false;
    bool A() const noexcept { return !(pc_pulls_a || calc_pulls_a); }
    bool B() const noexcept { return !(pc_pulls_b || calc_pulls_b); }
};

// The calculator's end of the two-wire handshake: a 1 bit is sent by pulling line A and
// acknowledged on line B, a 0 bit the other way round, least significant bit first.
class CalculatorEnd {
  public:
    explicit CalculatorEnd(LinkPeer& peer) : peer_(peer) {}
    // Follows what the PC has done to the wires, as far as it can without the PC.
    void React(TwoWires& wires, Nanos now);
    // The PC waits with the lines idle: the calculator starts its next byte, if it has one.
    // True when it did.
    bool StartByte(TwoWires& wires, Nanos now);
    // In the middle of a byte, either way.
    bool Busy() const noexcept;

  private:
    enum class Phase : uint8_t { Idle, Acknowledging, Sending, Releasing };
    bool Step(TwoWires& wires, Nanos now);
    bool StepIdle(TwoWires& wires);
    bool StepAcknowledging(TwoWires& wires, Nanos now);
    bool StepSending(TwoWires& wires);
    bool StepReleasing(TwoWires& wires, Nanos now);
    void PullForBit(TwoWires& wires, bool one) noexcept;
    void GiveUpIfStalled(TwoWires& wires, Nanos now);

    LinkPeer& peer_;
    Phase phase_ = Phase::Idle;
    bool sending_ = false;  // a byte of the calculator's is going out
    bool bit_ = false;      // the bit on the wires now
    uint8_t byte_ = 0;      // the byte going out, or the bits come in so far
    int bits_ = 0;          // bits of the byte done
    Nanos last_change_ = 0;
};

// A parallel port with the two-wire cable: data bit 0 drives line A and bit 1 line B (a 1
// releases the line), status bit 5 reads line A and bit 4 line B.
class VirtualWirePort final : public PortDevice {
  public:
    // Without a peer the cable leads nowhere: a calculator that is switched off.
    VirtualWirePort(const Clock& clock, std::unique_ptr<LinkPeer> peer);

    std::string Open() override { return {}; }
    void Close() override {}
    uint8_t In(uint16_t offset) override;
    void Out(uint16_t offset, uint8_t value) override;
    // Nothing changes between the repeats: the calculator's end answers them all at once.
    uint8_t InRepeated(uint16_t offset, uint16_t) override { return In(offset); }
    void OutRepeated(uint16_t offset, uint8_t value, uint16_t) override { Out(offset, value); }
    void Idle(Host& host, Nanos deadline) override;

    const TwoWires& Wires() const noexcept { return wires_; }

  private:
    // The wire's time, which never goes back: the host's time at each wait, and between waits
    // the clock's coarse reading, taken at each step of the handshake and at a status read
    // that follows another with no step or wait between, while the calculator is in the middle
    // of a byte: the only reads at which its one-second give-up can have come due. The
    // calculator's end needs no finer time.
    Nanos Later(Nanos reading) noexcept;

    const Clock& clock_;
    Nanos now_ = 0;
    bool time_fresh_ = false;  // read at a step or a wait since the last status read
    std::unique_ptr<LinkPeer> peer_;
    std::unique_ptr<CalculatorEnd> end_;
    TwoWires wires_;
    uint8_t data_ = 0xFF;
    uint8_t control_ = 0;
};

// The serial cable's far end: characters go to the peer once their last stop bit has gone, and
// the peer's bytes come in at the line rate.
class VirtualSerialLine final : public SerialLine {
  public:
    explicit VirtualSerialLine(std::unique_ptr<LinkPeer> peer) : peer_(std::move(peer)) {}

    std::string Open() override { return {}; }
    void Close() override {}
    void Configure(const LineSettings&) override {}
    void SetModemLines(bool, bool) override {}
    void Transmit(uint8_t byte, Nanos now, Nanos done) override;
    void Deliver(Nanos now) override;
    bool Draining() override { return false; }
    std::optional<uint8_t> Incoming(Nanos now) override;
    void Take(Nanos now) override;
    void FlushInput(Nanos now) override;
    void Sleep(Host& host, Nanos until) override;

  private:
    std::unique_ptr<LinkPeer> peer_;
    std::deque<std::pair<uint8_t, Nanos>> in_flight_;  // byte, instant it has arrived
};

std::unique_ptr<Uart8250> MakeVirtualUart(const Clock& clock, std::unique_ptr<LinkPeer> peer);

}  // namespace kelmo
