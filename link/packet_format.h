// The calculator's packet format as both ends of the link see it: the machine ids and the
// command bytes. Plain constants, so that the virtual calculator can share them.
#pragma once

#include <cstdint>

namespace kelmo {

inline constexpr uint8_t kPcMachineId = 0x09;    // every packet the PC sends
inline constexpr uint8_t kCalcMachineId = 0x89;  // every packet the calculator sends

namespace link_command {
inline constexpr uint8_t kVar = 0x06,  // variable header packet
    kCts = 0x09,                       // clear to send, header only
    kData = 0x15,                      // data packet
    kAck = 0x56,                       // acknowledge; busy with a length high byte
    kRdy = 0x68,                       // ready check
    kScr = 0x6D,                       // screen request
    kCont = 0x78,                      // another directory entry follows
    kEot = 0x92,                       // end of transmission
    kReq = 0xA2;                       // request for the directory, a variable or a backup
}  // namespace link_command

}  // namespace kelmo
