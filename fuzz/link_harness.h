// The program as the fuzz targets of the link see it: a program on the headless host with a
// virtual clock, whose COM1 leads over the virtual serial stream to a far end that sends the
// fuzzer's bytes in its turns, whatever the PC says, and then nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/devices/link_peer.h"
#include "platform/headless/headless_frontend.h"
#include "shell/program.h"

namespace kelmo::fuzz {

// The calculator's end: the fuzzer's bytes, given in its turns. Like a calculator, it does not
// talk over the PC: after a byte from the PC it waits a few character times before it goes on
// (else every send would only find the line busy and wait out its time-out).
class BytesPeer final : public LinkPeer {
  public:
    void Load(const uint8_t* data, size_t size) {
        bytes_.assign(data, data + size);
        turn_ = 0;
    }
    void ReceiveByte(uint8_t, Nanos now) override { turn_ = now + kTurnAround; }
    std::optional<uint8_t> PendingByte(Nanos now) override {
        if (bytes_.empty() || now < turn_) return std::nullopt;
        return bytes_.front();
    }
    void ByteTaken(Nanos) override { bytes_.pop_front(); }
    void ByteAbandoned(Nanos) override { bytes_.pop_front(); }
    // Once the fuzzer's bytes are out, the PC's wait runs to its time-out in one step.
    bool Quiet(Nanos) const override { return bytes_.empty(); }

  private:
    static constexpr Nanos kTurnAround = 3'000'000;  // three characters at 9600 baud
    std::deque<uint8_t> bytes_;
    Nanos turn_ = 0;
};

// A program on the headless host with a virtual clock, COM1 selected and its lines reset; the
// port leads over the virtual serial stream to the peer that `make_peer` makes when it opens.
class LinkedProgram {
  public:
    using PeerMaker = std::function<std::unique_ptr<LinkPeer>()>;
    explicit LinkedProgram(const PeerMaker& make_peer);
    ~LinkedProgram();
    LinkedProgram(const LinkedProgram&) = delete;
    LinkedProgram& operator=(const LinkedProgram&) = delete;

    Program& program() { return program_; }
    VirtualClock& clock() { return clock_; }
    HeadlessFrontend& frontend() { return frontend_; }

  private:
    VirtualClock clock_;
    HeadlessFrontend frontend_{clock_};
    CapturedConsole console_;
    Host host_;
    Program program_;
};

class LinkHarness {
  public:
    LinkHarness();
    // A fresh exchange: the far end holds these bytes, the lines are reset, the calculator list
    // is empty, and the program may run for a minute of virtual time before it counts as hung.
    void Start(const uint8_t* data, size_t size);
    // Frees the calculator list and checks that every counted allocation was given back.
    void Finish();

    Program& program() { return linked_.program(); }

  private:
    BytesPeer* peer_ = nullptr;  // made as linked_ opens the port
    LinkedProgram linked_;
    uint32_t outstanding_ = 0;  // counted bytes the archive list holds from the start
};

// One exchange of a target on the fuzzer's bytes, on a harness made once per process: what
// `exchange` leaves is freed before the harness counts the allocations.
template <class Exchange>
void RunExchange(const uint8_t* data, size_t size, Exchange exchange) {
    static LinkHarness harness;
    harness.Start(data, size);
    exchange(harness.program());
    harness.Finish();
}

}  // namespace kelmo::fuzz
