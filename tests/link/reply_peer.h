// A far end that answers by count: each reply goes out once the PC has sent a given number of
// bytes in all, so that a test can play a calculator that lists what no real one would.
// Helpers build the calculator's packets byte by byte.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "formats/packet_format.h"
#include "platform/devices/link_peer.h"

namespace kelmo::test {

using Bytes = std::vector<uint8_t>;

inline Bytes CalcHeader(uint8_t command, uint16_t length = 0) {
    return {kCalcMachineId, command, static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8)};
}

inline Bytes CalcDataPacket(uint8_t command, const Bytes& data) {
    Bytes bytes = CalcHeader(command, static_cast<uint16_t>(data.size()));
    uint16_t sum = 0;
    for (uint8_t b : data) sum = static_cast<uint16_t>(sum + b);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<uint8_t>(sum));
    bytes.push_back(static_cast<uint8_t>(sum >> 8));
    return bytes;
}

// A directory entry: 4 unused bytes, the name padded with 00h, the type, an unused byte, the size.
inline Bytes EntryData(std::string_view name, uint8_t type, uint32_t size) {
    Bytes data(4, 0);
    for (size_t i = 0; i < 8; ++i)
        data.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    data.push_back(type);
    data.push_back(0);
    for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<uint8_t>(size >> shift));
    return data;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ReplyPeer final : public LinkPeer {
  public:
    struct Reply {
        size_t after;  // bytes the PC has sent in all
        Bytes bytes;
    };
    explicit ReplyPeer(std::deque<Reply> replies) : replies_(std::move(replies)) { Release(); }

    void ReceiveByte(uint8_t byte, Nanos) override {
        received.push_back(byte);
        Release();
        if (watch) watch();
    }
    std::optional<uint8_t> PendingByte(Nanos) override {
        if (out_.empty()) return std::nullopt;
        return out_.front();
    }
    void ByteTaken(Nanos) override {
        out_.pop_front();
        ++taken;
        if (watch) watch();
    }
    void ByteAbandoned(Nanos) override { out_.pop_front(); }

    Bytes received;
    size_t taken = 0;
    std::function<void()> watch;  // after every byte that passes either way

  private:
    void Release() {
        while (!replies_.empty() && replies_.front().after <= received.size()) {
            out_.insert(out_.end(), replies_.front().bytes.begin(), replies_.front().bytes.end());
            replies_.pop_front();
        }
    }
    std::deque<Reply> replies_;
    std::deque<uint8_t> out_;
};

}  // namespace kelmo::test
