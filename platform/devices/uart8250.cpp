#include "platform/devices/uart8250.h"

#include <algorithm>

#include "platform/host.h"

namespace kelmo {
namespace {

constexpr Nanos kNanosPerSecond = 1'000'000'000;

LineSettings SettingsOf(uint8_t line_control, uint16_t divisor) {
    static constexpr Parity kParities[8] = {Parity::None, Parity::Odd,  Parity::None,
                                            Parity::Even, Parity::None, Parity::Mark,
                                            Parity::None, Parity::Space};
    const uint32_t effective_divisor = divisor == 0 ? 65536u : divisor;
    LineSettings s;
    s.baud = std::max<uint32_t>(1, uart::kClockHz / 16 / effective_divisor);
    s.data_bits = static_cast<uint8_t>(5 + (line_control & 0x03));
    s.stop_bits = (line_control & 0x04) ? 2 : 1;
    s.parity = kParities[(line_control >> 3) & 0x07];
    return s;
}

}  // namespace

Nanos LineSettings::CharacterTime() const noexcept {
    const int64_t bits = 1 + data_bits + (parity == Parity::None ? 0 : 1) + stop_bits;
    return bits * kNanosPerSecond / baud;
}

std::string Uart8250::Open() {
    if (open_) return {};
    std::string error = line_->Open();
    if (!error.empty()) return error;
    open_ = true;
    line_->Configure(settings_);
    return {};
}

void Uart8250::Close() {
    if (!open_) return;
    line_->Close();
    open_ = false;
}

uint8_t Uart8250::In(uint16_t offset) {
    switch (offset) {
        case uart::kData:
            return DivisorLatched() ? divisor_low_ : ReadData();
        case uart::kInterruptEnable:
            return DivisorLatched() ? divisor_high_ : interrupt_enable_;
        case uart::kInterruptId:
            return 0x01;  // no interrupt pending: the drivers poll
        case uart::kLineControl:
            return line_control_;
        case uart::kModemControl:
            return modem_control_;
        case uart::kLineStatus:
            return ReadLineStatus();
        case uart::kScratch:
            return scratch_;
        default:
            return 0;
    }
}

void Uart8250::Out(uint16_t offset, uint8_t value) {
    if (DivisorLatched() && (offset == uart::kDivisorLow || offset == uart::kDivisorHigh)) {
        (offset == uart::kDivisorLow ? divisor_low_ : divisor_high_) = value;
        Reconfigure();
        return;
    }
    switch (offset) {
        case uart::kData:
            WriteData(value);
            break;
        case uart::kInterruptEnable:
            interrupt_enable_ = value;
            break;
        case uart::kLineControl:
            WriteLineControl(value);
            break;
        case uart::kModemControl:
            modem_control_ = value;
            if (open_) line_->SetModemLines(value & uart::kDtr, value & uart::kRts);
            break;
        case uart::kScratch:
            scratch_ = value;
            break;
        default:
            break;  // the FIFO control and the line status are left alone, as on an 8250
    }
}

uint8_t Uart8250::ReadData() {
    ready_for_next_ = !data_ready_;
    data_ready_ = false;
    return receive_;
}

uint8_t Uart8250::ReadLineStatus() {
    const Nanos now = clock_.Now();
    Sync(now);
    const bool idle = TransmitterIdle(now);
    if (!idle) transmitter_awaited_ = true;
    const uint8_t transmitter = idle ? uart::kTransmitHoldingEmpty | uart::kTransmitterEmpty : 0;
    return static_cast<uint8_t>(transmitter | (data_ready_ ? uart::kDataReady : 0));
}

// A PC that was polling for the transmitter writes the next character the moment it is free;
// the time it took this program to wake up (up to a character time) is not the line's, so the
// character starts where the one before it ended.
void Uart8250::WriteData(uint8_t value) {
    if (!open_) return;
    const Nanos now = clock_.Now();
    const Nanos character = settings_.CharacterTime();
    const Nanos start = transmitter_awaited_ ? std::max(transmit_done_, now - character)
                                             : std::max(now, transmit_done_);
    transmitter_awaited_ = false;
    transmit_done_ = start + character;
    line_->Transmit(value, now, transmit_done_);
}

// The serial ResetLines opens the divisor latch first. A real 8250 keeps one received byte and
// overruns it with every later one, so whatever came in while nobody read is gone by then;
// here it would still be waiting, and a put would time out on it.
void Uart8250::WriteLineControl(uint8_t value) {
    line_control_ = value;
    if (DivisorLatched()) FlushReceiver();
    Reconfigure();
}

void Uart8250::FlushReceiver() {
    if (open_) line_->FlushInput(clock_.Now());
    data_ready_ = false;
    ready_for_next_ = true;
    incoming_complete_.reset();
}

void Uart8250::Reconfigure() {
    const LineSettings s =
        SettingsOf(line_control_, static_cast<uint16_t>(divisor_high_ << 8 | divisor_low_));
    if (s == settings_) return;
    settings_ = s;
    if (open_) line_->Configure(settings_);
}

void Uart8250::Sync(Nanos now, Nanos earliest) {
    if (!open_) return;
    line_->Deliver(now);
    for (;;) {
        const std::optional<uint8_t> incoming = line_->Incoming(now);
        if (!incoming) {
            incoming_complete_.reset();  // the far end has given its character up
            return;
        }
        if (!incoming_complete_) {
            // A pseudo-terminal or a USB adapter hands an answer over at once; on the wire it
            // could only have begun after the last character of the question had gone out.
            const Nanos start = std::max({earliest, last_complete_, transmit_done_});
            incoming_complete_ = start + settings_.CharacterTime();
        }
        if (!ReceiverFree() || *incoming_complete_ > now) return;
        receive_ = *incoming;
        line_->Take(now);
        data_ready_ = true;
        last_complete_ = *incoming_complete_;
        incoming_complete_.reset();
        // What waits behind it was already on its way: it starts where this one ended, however
        // late the program came to look.
        earliest = last_complete_;
    }
}

bool Uart8250::TransmitterIdle(Nanos now) {
    return now >= transmit_done_ && !line_->Draining();
}

void Uart8250::LastLook(Host& host) {
    if (!open_) return;
    line_->Sleep(host, host.Now());
    Sync(host.Now(), last_complete_);
}

// The transmitter's bits keep the emulated line's time whether or not the line holds the
// characters back.
void Uart8250::HoldOutput() {
    if (open_) line_->HoldOutput();
}

void Uart8250::ReleaseOutput() {
    if (open_) line_->ReleaseOutput();
}

void Uart8250::Idle(Host& host, Nanos deadline) {
    const Nanos now = host.Now();
    Nanos next = deadline;
    if (transmit_done_ > now) next = std::min(next, transmit_done_);
    if (incoming_complete_ && ReceiverFree()) next = std::min(next, *incoming_complete_);
    if (next < deadline || !open_) {
        host.WaitUntil(next);
        return;
    }
    line_->Sleep(host, deadline);
}

}  // namespace kelmo
