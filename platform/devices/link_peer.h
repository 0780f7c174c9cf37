// The far end of a virtual cable: a device that takes and gives whole bytes. The virtual
// two-wire cable carries out the bit handshake on its behalf, the virtual serial stream paces
// its bytes; the virtual TI-92 is such a peer.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace kelmo {

class LinkPeer {
public:
    virtual ~LinkPeer() = default;
    // A byte from the PC has arrived at the peer.
    virtual void ReceiveByte(uint8_t byte, Nanos now) = 0;
    // The byte the peer is sending now, if any; it stays the same until ByteTaken.
    virtual std::optional<uint8_t> PendingByte(Nanos now) = 0;
    // The PC has taken the pending byte.
    virtual void ByteTaken(Nanos now) = 0;
    // The PC stopped taking the pending byte half-way, and the cable gave it up.
    virtual void ByteAbandoned(Nanos now) = 0;
    // Nothing is on its way from the peer, nor will be until the PC sends again, so a wait for
    // it may sleep to its deadline instead of looking again every millisecond. A peer that
    // cannot tell says false.
    virtual bool Quiet(Nanos) const { return false; }
};

}  // namespace kelmo
