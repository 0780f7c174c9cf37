// A stand-in for the calculator at the far end of a virtual cable: it sends the bytes it is
// given and keeps the bytes it receives; as an echo it answers every byte with the same byte.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "platform/devices/link_peer.h"

namespace kelmo::test {

class ScriptPeer final : public LinkPeer {
  public:
    void Send(std::initializer_list<uint8_t> bytes) { to_send.insert(to_send.end(), bytes); }

    void ReceiveByte(uint8_t byte, Nanos) override {
        received.push_back(byte);
        if (echo) to_send.push_back(byte);
    }
    std::optional<uint8_t> PendingByte(Nanos) override {
        if (to_send.empty()) return std::nullopt;
        return to_send.front();
    }
    void ByteTaken(Nanos) override { to_send.pop_front(); }
    void ByteAbandoned(Nanos) override { to_send.pop_front(); }

    bool echo = false;
    std::deque<uint8_t> to_send;
    std::vector<uint8_t> received;
};

}  // namespace kelmo::test
