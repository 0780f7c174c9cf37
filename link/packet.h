// Packets above the cable drivers: a 4-byte header, optionally followed by data bytes and their
// 16-bit additive checksum. Here too: the link error codes with their messages, and the ready
// check that the calculator search repeats. Every operation stops at the first byte that fails
// and leaves the cause in LinkError.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine/heap.h"
#include "formats/packet_format.h"
#include "link/link.h"

namespace kelmo {

// LinkError values of the packet layer, after the drivers' 0..2.
namespace link_error {
inline constexpr uint16_t kNotReady = 3, kBadChecksum = 4, kUnexpectedData = 5, kWrongModel = 6;
}

// A received data packet. `data` holds `length` bytes and is the holder's to free or hand on;
// it is empty when `length` is 0.
struct Packet {
    uint8_t command = 0;
    uint16_t length = 0;
    CountedBlock data;
};

// A data packet the PC sends: its command and its data bytes, which give the length.
struct OutgoingPacket {
    uint8_t command = 0;
    std::span<const uint8_t> data;
};

// Whether the watcher hears of a packet's data bytes as they pass.
enum class Progress : uint8_t { Hidden, Shown };
// Whether a received packet's checksum is compared with its data.
enum class ChecksumCheck : uint8_t { Verify, Ignore };

// A variable header of size 0: type 19h with an empty name asks for the directory, type 1Dh
// with the name "main\backup" for a backup.
inline constexpr std::array<uint8_t, 6> kDirectoryRequestData{0x00, 0x00, 0x00, 0x00, 0x19, 0x00};
inline constexpr std::array<uint8_t, 17> kBackupRequestData{
    0x00, 0x00, 0x00, 0x00, 0x1D, 0x0B, 'm', 'a', 'i', 'n', '\\', 'b', 'a', 'c', 'k', 'u', 'p'};
inline constexpr OutgoingPacket DirectoryRequest{link_command::kReq, kDirectoryRequestData};
inline constexpr OutgoingPacket BackupRequest{link_command::kReq, kBackupRequestData};

inline constexpr std::string_view kCalculatorNotFound = "TI92 not found / not ready";
// kCalculatorNotFound for the model the link speaks to: "TI-89 not found / not ready".
std::string CalculatorNotFoundText(Link link);

// The model the link speaks to: the one CALC_MODEL (or --model) sets, else the one found on
// this port, else the TI-92.
CalcModel LinkModel(Link link) noexcept;

// The message of a LinkError code; empty for 0 and for codes that do not exist.
std::string_view LinkErrorText(uint16_t code) noexcept;
// LinkError is 0.
bool LinkOk(Link link) noexcept;

// Sends 09h, command and the two length bytes. True when every byte went out.
bool SendHeader(Link link, uint8_t command, uint8_t length_low = 0, uint8_t length_high = 0);
bool SendAck(Link link);
bool SendCts(Link link, uint16_t length);
// Reads a calculator's header and returns its command, which means nothing unless LinkOk. A
// wrong machine id is "unexpected data" (the rest stays unread); an ACK with a length high byte
// other than 0 is "TI92 not ready".
uint8_t GetHeader(Link link);
// GetHeader, with any command but `command` taken as "unexpected data". True when it came.
bool ExpectHeader(Link link, uint8_t command);
// The PC's RDY, answered by the calculator's ACK. The answer tells the model: with AUTO it is
// taken (a TI-92 Plus or TI-89 is asked for its version, which names the Voyage 200 and the
// Titanium) and kept for the port; a model other than the one set is LinkError 6.
bool ReadyCheck(Link link);

// Receives a data packet whatever its command. Only on success are the packet's fields set; a
// block that was allocated is freed on every way out with an error.
bool GetDataPacket(Link link, Packet& packet, Progress progress, ChecksumCheck check);
// Receives a data packet and throws it away, as a header whose contents the exchange does not
// use: the calculator's variable header before a variable or a listing.
bool SkipDataPacket(Link link);

// Sends the header, the data and the checksum. A packet without data, or with more than 65535
// bytes, cannot be sent: it is refused as "unexpected data" before any byte goes out.
bool SendDataPacket(Link link, const OutgoingPacket& packet, Progress progress);

// What to tell the user of the last link error: why the selected port cannot be driven when it
// cannot, which model answered when it is not the one set, otherwise the error's LinkErrorText
// (or the text given).
std::string LinkFailureText(Link link);
std::string LinkFailureText(Link link, std::string_view otherwise);

// The ready check, repeated for TI_SEARCH_MAX passes (at least one), each pass reported as
// "Searching TI92... Pass n/m" (the model's short name for another); true when the calculator answered, or at once when
// SKIP_TI_RESET is on. A failed search leaves its cause in LinkError.
bool SearchCalculator(Link link);

}  // namespace kelmo
