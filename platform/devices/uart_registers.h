// The 8250 UART's register offsets from its base address and their bits, as the data sheet
// names them: the emulated chip and the serial cable driver that programs it share them.
#pragma once

#include <cstdint>

namespace kelmo {

namespace uart {
inline constexpr uint16_t kData = 0, kInterruptEnable = 1, kInterruptId = 2, kLineControl = 3,
                          kModemControl = 4, kLineStatus = 5, kModemStatus = 6, kScratch = 7;
inline constexpr uint16_t kDivisorLow = 0, kDivisorHigh = 1;
inline constexpr uint8_t kDivisorLatchAccess = 0x80;
inline constexpr uint8_t kDataReady = 0x01, kTransmitHoldingEmpty = 0x20, kTransmitterEmpty = 0x40;
inline constexpr uint8_t kDtr = 0x01, kRts = 0x02;
inline constexpr uint32_t kClockHz = 1'843'200;
}  // namespace uart

}  // namespace kelmo
