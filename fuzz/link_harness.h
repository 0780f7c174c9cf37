// The program as the fuzz targets of the link see it: a program on the headless host with a
// virtual clock, whose COM1 leads over the virtual serial stream to a far end that sends the
// fuzzer's bytes, whatever the PC says, and then nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/devices/link_peer.h"
#include "platform/headless/headless_frontend.h"
#include "shell/program.h"

namespace kelmo::fuzz {

class BytesPeer final : public LinkPeer {
  public:
    void Load(const uint8_t* data, size_t size) { bytes_.assign(data, data + size); }
    void ReceiveByte(uint8_t, Nanos) override {}
    std::optional<uint8_t> PendingByte(Nanos) override {
        if (bytes_.empty()) return std::nullopt;
        return bytes_.front();
    }
    void ByteTaken(Nanos) override { bytes_.pop_front(); }
    void ByteAbandoned(Nanos) override { bytes_.pop_front(); }

  private:
    std::deque<uint8_t> bytes_;
};

class LinkHarness {
  public:
    LinkHarness();
    // A fresh exchange: the far end holds these bytes, the lines are reset, the calculator list
    // is empty, and the program may run for a minute of virtual time before it counts as hung.
    void Start(const uint8_t* data, size_t size);
    // Frees the calculator list and checks that every counted allocation was given back.
    void Finish();

    Program& program() { return program_; }

  private:
    VirtualClock clock_;
    HeadlessFrontend frontend_{clock_};
    CapturedConsole console_;
    Host host_;
    Program program_;
    BytesPeer* peer_ = nullptr;
    uint32_t outstanding_ = 0;  // counted bytes the archive list holds from the start
};

}  // namespace kelmo::fuzz
