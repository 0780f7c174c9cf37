#include "platform/devices/virtual_wire.h"

#include <algorithm>

#include "platform/host.h"

namespace kelmo {
namespace {

constexpr uint16_t kDataOffset = 0, kStatusOffset = 1, kControlOffset = 2;
constexpr uint8_t kLineAStatus = 0x20, kLineBStatus = 0x10;
constexpr uint8_t kLineAData = 0x01, kLineBData = 0x02;
// No chain of reactions is longer: a bit's release is followed by at most the next bit's pull.
constexpr int kMostStepsPerLook = 4;

bool PcIdle(const TwoWires& w) noexcept {
    return !w.pc_pulls_a && !w.pc_pulls_b;
}

}  // namespace

void CalculatorEnd::React(TwoWires& wires, Nanos now) {
    GiveUpIfStalled(wires, now);
    for (int i = 0; i < kMostStepsPerLook && Step(wires, now); ++i) last_change_ = now;
}

bool CalculatorEnd::StartByte(TwoWires& wires, Nanos now) {
    if (phase_ != Phase::Idle || sending_ || bits_ != 0 || !PcIdle(wires)) return false;
    const std::optional<uint8_t> pending = peer_.PendingByte(now);
    if (!pending) return false;
    byte_ = *pending;
    sending_ = true;
    PullForBit(wires, (byte_ & 1) != 0);
    last_change_ = now;
    return true;
}

bool CalculatorEnd::Step(TwoWires& wires, Nanos now) {
    switch (phase_) {
        case Phase::Idle:
            return StepIdle(wires);
        case Phase::Acknowledging:
            return StepAcknowledging(wires, now);
        case Phase::Sending:
            return StepSending(wires);
        case Phase::Releasing:
            return StepReleasing(wires, now);
    }
    return false;
}

bool CalculatorEnd::StepIdle(TwoWires& wires) {
    if (sending_) {
        if (!PcIdle(wires)) return false;
        PullForBit(wires, ((byte_ >> bits_) & 1) != 0);
        return true;
    }
    if (wires.pc_pulls_a == wires.pc_pulls_b) return false;
    // The PC pulls A for a 1 and B for a 0; the calculator acknowledges on the other line.
    bit_ = wires.pc_pulls_a;
    wires.calc_pulls_b = bit_;
    wires.calc_pulls_a = !bit_;
    phase_ = Phase::Acknowledging;
    return true;
}

bool CalculatorEnd::StepAcknowledging(TwoWires& wires, Nanos now) {
    const bool pc_still_pulls = bit_ ? wires.pc_pulls_a : wires.pc_pulls_b;
    if (pc_still_pulls) return false;
    wires.calc_pulls_a = wires.calc_pulls_b = false;
    byte_ = static_cast<uint8_t>((byte_ >> 1) | (bit_ ? 0x80 : 0));
    phase_ = Phase::Idle;
    if (++bits_ == 8) {
        bits_ = 0;
        peer_.ReceiveByte(byte_, now);
    }
    return true;
}

bool CalculatorEnd::StepSending(TwoWires& wires) {
    const bool pc_acknowledged = bit_ ? wires.pc_pulls_b : wires.pc_pulls_a;
    if (!pc_acknowledged) return false;
    wires.calc_pulls_a = wires.calc_pulls_b = false;
    phase_ = Phase::Releasing;
    return true;
}

bool CalculatorEnd::StepReleasing(TwoWires& wires, Nanos now) {
    if (!PcIdle(wires)) return false;
    phase_ = Phase::Idle;
    if (++bits_ == 8) {
        bits_ = 0;
        sending_ = false;
        peer_.ByteTaken(now);
    }
    return true;
}

void CalculatorEnd::PullForBit(TwoWires& wires, bool one) noexcept {
    bit_ = one;
    wires.calc_pulls_a = one;
    wires.calc_pulls_b = !one;
    phase_ = Phase::Sending;
}

bool CalculatorEnd::Busy() const noexcept {
    return phase_ != Phase::Idle || sending_ || bits_ != 0;
}

void CalculatorEnd::GiveUpIfStalled(TwoWires& wires, Nanos now) {
    if (!Busy() || now - last_change_ < kCalculatorBitTimeout) return;
    // The PC has stopped reading or is gone: the byte, half sent or half received, is dropped.
    if (sending_) peer_.ByteAbandoned(now);
    wires.calc_pulls_a = wires.calc_pulls_b = false;
    phase_ = Phase::Idle;
    sending_ = false;
    bits_ = 0;
    byte_ = 0;
}

VirtualWirePort::VirtualWirePort(const Clock& clock, std::unique_ptr<LinkPeer> peer)
    : clock_(clock), peer_(std::move(peer)) {
    if (peer_) end_ = std::make_unique<CalculatorEnd>(*peer_);
}

Nanos VirtualWirePort::Later(Nanos reading) noexcept {
    now_ = std::max(now_, reading);
    return now_;
}

uint8_t VirtualWirePort::In(uint16_t offset) {
    if (offset == kDataOffset) return data_;
    if (offset == kControlOffset) return control_;
    if (offset != kStatusOffset) return 0xFF;
    // Only a calculator in the middle of a byte has a time-out to look at, and only a PC that
    // polls again without a step in between can have let it run out.
    const bool look = end_ && end_->Busy() && !time_fresh_;
    time_fresh_ = false;
    if (end_) end_->React(wires_, look ? Later(clock_.CoarseNow()) : now_);
    return static_cast<uint8_t>((wires_.A() ? kLineAStatus : 0) | (wires_.B() ? kLineBStatus : 0));
}

// A write that changes the PC's pull is a step of the handshake; the same value written again
// (the settling repeats) changes no wire and leaves the calculator nothing to follow.
void VirtualWirePort::Out(uint16_t offset, uint8_t value) {
    if (offset == kControlOffset) control_ = value;
    if (offset != kDataOffset || value == data_) return;
    data_ = value;
    wires_.pc_pulls_a = (value & kLineAData) == 0;
    wires_.pc_pulls_b = (value & kLineBData) == 0;
    if (end_) end_->React(wires_, Later(clock_.CoarseNow()));
    time_fresh_ = true;
}

void VirtualWirePort::Idle(Host& host, Nanos deadline) {
    const Nanos now = Later(host.Now());
    time_fresh_ = true;
    if (end_ && end_->StartByte(wires_, now)) return;
    host.WaitUntil(std::min(deadline, now + kPeerPollInterval));
}

void VirtualSerialLine::Transmit(uint8_t byte, Nanos, Nanos done) {
    in_flight_.emplace_back(byte, done);
}

// Each byte reaches the peer at the instant it arrived, however late the program comes to look:
// a byte left in the line by a PC that stopped half way belongs to the packet it was part of.
void VirtualSerialLine::Deliver(Nanos now) {
    while (!in_flight_.empty() && in_flight_.front().second <= now) {
        const auto [byte, arrived] = in_flight_.front();
        in_flight_.pop_front();
        if (peer_) peer_->ReceiveByte(byte, arrived);
    }
}

std::optional<uint8_t> VirtualSerialLine::Incoming(Nanos now) {
    return peer_ ? peer_->PendingByte(now) : std::nullopt;
}

void VirtualSerialLine::Take(Nanos now) {
    if (peer_) peer_->ByteTaken(now);
}

// The bytes the far end has sent by now reached a receiver that nobody read: overrun.
void VirtualSerialLine::FlushInput(Nanos now) {
    while (peer_ && peer_->PendingByte(now)) peer_->ByteTaken(now);
}

void VirtualSerialLine::Sleep(Host& host, Nanos until) {
    const Nanos now = host.Now();
    host.WaitUntil(peer_ && peer_->Quiet(now) ? until : std::min(until, now + kPeerPollInterval));
}

std::unique_ptr<Uart8250> MakeVirtualUart(const Clock& clock, std::unique_ptr<LinkPeer> peer) {
    return std::make_unique<Uart8250>(clock, std::make_unique<VirtualSerialLine>(std::move(peer)));
}

}  // namespace kelmo
