// What backs a port's registers: a real device of this machine or a virtual cable. The drivers
// reach it only through the I/O port space, one register access at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace kelmo {

struct Host;

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    // Makes the device ready for use; the empty text when it is, otherwise a message for the
    // user that names the device and what to do about it.
    virtual std::string Open() = 0;
    // Gives the device back to the system (a real device may then be used by other programs).
    virtual void Close() = 0;
    // Register access at an offset from the port's base address.
    virtual uint8_t In(uint16_t offset) = 0;
    virtual void Out(uint16_t offset, uint8_t value) = 0;
    // The same access `times` times in a row, as a driver repeats it for the lines to settle;
    // a read gives the last value.
    virtual uint8_t InRepeated(uint16_t offset, uint16_t times);
    virtual void OutRepeated(uint16_t offset, uint8_t value, uint16_t times);
    // A driver's wait found its condition not yet met: lets the device make progress, sleeping
    // in the kernel or moving the clock on, but not past the deadline; input is pumped meanwhile.
    virtual void Idle(Host& host, Nanos deadline) = 0;
    // A driver's wait is about to fail on its deadline: one more look, without sleeping, at
    // what the device has by now. The program may not have run for a while (a busy machine),
    // and what came meanwhile must not be lost to the time-out.
    virtual void LastLook(Host& host);
    // The driver is about to write the characters of one packet back to back, each at its
    // time on the line: a device that hands characters over at once may hold them and hand
    // them over together. By the time ReleaseOutput returns, every one has gone to the device.
    virtual void HoldOutput() {}
    virtual void ReleaseOutput() {}
};

}  // namespace kelmo
