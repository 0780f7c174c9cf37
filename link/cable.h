// The link cable on one of the PC's ports: the port table, the selected port, and the three
// cable drivers (the two-wire cable on a parallel port, the 9600-baud serial cable, the USB
// cable), each with the three operations ResetLines, GetByte and PutByte. Every wait in a driver ends on ESC
// waiting at the head of the keyboard buffer (LinkError 1) or after 20 BIOS ticks (LinkError 2).
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "formats/calc_model.h"

namespace kelmo {

struct Machine;
struct Cable;

inline constexpr uint8_t kLinkTimeoutTicks = 20;  // LinkTimeoutTicks, in BIOS ticks

// LinkError values that the drivers set; the packet layer adds its own.
namespace link_error {
inline constexpr uint16_t kNone = 0, kEscPressed = 1, kTimeOut = 2;
}

// Ports 1..4 are COM1..COM4, 5..8 LPT1..LPT4, 9 the USB cable.
inline constexpr int kFirstSerialPort = 1, kFirstParallelPort = 5, kUsbPort = 9, kLastPort = 9;

// PortNames: index 0 is four zero bytes, then COM1..COM4, LPT1..LPT4, USB.
inline constexpr std::array<std::string_view, 10> PortNames{std::string_view("\0\0\0\0", 4),
                                                           "COM1",
                                                           "COM2",
                                                           "COM3",
                                                           "COM4",
                                                           "LPT1",
                                                           "LPT2",
                                                           "LPT3",
                                                           "LPT4",
                                                           "USB"};

// LinkDriver: the operations of one kind of cable.
struct LinkDriver {
    void (*reset_lines)(Machine& m, Cable& c);
    uint8_t (*get_byte)(Machine& m, Cable& c);
    void (*put_byte)(Machine& m, Cable& c, uint8_t b);
};
extern const LinkDriver kParallelDriver;
extern const LinkDriver kSerialDriver;
extern const LinkDriver kUsbDriver;

struct Cable {
    std::array<uint16_t, 10> port_table{};  // PortTable; entry 0 is never used, 9 is USB
    uint8_t selected_port = 5;              // SelectedPort: 1..4 serial, 5..8 parallel, 9 USB
    uint16_t parallel_data_port = 0;       // ParallelDataPort
    uint16_t parallel_status_port = 0;     // ParallelStatusPort
    uint16_t serial_base = 0;              // SerialBase
    const LinkDriver* driver = &kParallelDriver;
    uint16_t link_error = link_error::kNone;  // LinkError
    uint16_t polls_since_pump = 0;            // driver waits since the front end was pumped
    // Why the selected port cannot be used, for the user; empty while it can.
    std::string fault;
    // The USB cable's bytes: what came in a packet and is not read yet, and what is put but
    // not sent yet (the bytes of one packet go out together, a USB packet at a time).
    std::deque<uint8_t> usb_received;
    std::vector<uint8_t> usb_unsent;
    bool usb_holding = false;
    // The model the calculator on this port answered as at a ready check, kept until another
    // port is selected; none before the first answer.
    std::optional<CalcModel> found_model;
};

// PortTable[1..8] := the BIOS data area's port addresses; PortTable[9] is 1 while a USB cable
// is set up (USB_DEVICE), 0 otherwise.
void ReadPortTable(Machine& m, Cable& c);
// Makes port n (1..8) current: addresses and driver. A port whose
// table entry is 0 is made current too, but is never driven: its link operations fail at once.
void SelectPort(Machine& m, Cable& c, uint8_t n);

void ResetLines(Machine& m, Cable& c);
// Sets LinkError to 0, 1 or 2; the byte has no meaning when it is not 0.
uint8_t GetByte(Machine& m, Cable& c);
void PutByte(Machine& m, Cable& c, uint8_t b);
// The bytes put between these are one packet's, back to back: where the line allows it (a
// pseudo-terminal) they reach the device together, each still taking its time on the line.
// Every one has reached the device once ReleaseOutput returns; one that could not sets
// LinkError.
void HoldOutput(Machine& m, Cable& c);
void ReleaseOutput(Machine& m, Cable& c);

}  // namespace kelmo
