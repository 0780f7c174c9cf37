// Packets above the cable drivers: a 4-byte header, optionally followed by data bytes and their
// 16-bit additive checksum. Here too: the link error codes with their messages, the one routine
// that shows an error to the user, and the calculator search that commands run before they
// start. Every operation stops at the first byte that fails and leaves the cause in LinkError.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/heap.h"
#include "link/cable.h"
#include "formats/packet_format.h"

namespace kelmo {

struct LinkContext;

// LinkError values of the packet layer, after the drivers' 0..2.
namespace link_error {
inline constexpr uint16_t kNotReady = 3, kBadChecksum = 4, kUnexpectedData = 5;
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

// A variable header of size 0: type 19h with an empty name asks for the directory, type 1Dh
// with the name "main\backup" for a backup.
inline constexpr std::array<uint8_t, 6> kDirectoryRequestData{0x00, 0x00, 0x00, 0x00, 0x19, 0x00};
inline constexpr std::array<uint8_t, 17> kBackupRequestData{
    0x00, 0x00, 0x00, 0x00, 0x1D, 0x0B, 'm', 'a', 'i', 'n', '\\', 'b', 'a', 'c', 'k', 'u', 'p'};
inline constexpr OutgoingPacket DirectoryRequest{link_command::kReq, kDirectoryRequestData};
inline constexpr OutgoingPacket BackupRequest{link_command::kReq, kBackupRequestData};

// ProgressBar: the right half of the status row.
inline constexpr int kProgressColumn = 40, kProgressWidth = 40;

inline constexpr std::string_view kCalculatorNotFound = "TI92 not found / not ready";

// The message of a LinkError code; empty for 0 and for codes that do not exist.
std::string_view LinkErrorText(uint16_t code) noexcept;
// LinkError is 0.
bool LinkOk(const LinkContext& link) noexcept;

// Sends 09h, command and the two length bytes. True when every byte went out.
bool SendHeader(LinkContext& link, uint8_t command, uint8_t lengthLow = 0, uint8_t lengthHigh = 0);
bool SendAck(LinkContext& link);
bool SendCts(LinkContext& link, uint16_t length);
// Reads a calculator's header and returns its command, which means nothing unless LinkOk. A
// wrong machine id is "unexpected data" (the rest stays unread); an ACK with a length high byte
// other than 0 is "TI92 not ready".
uint8_t GetHeader(LinkContext& link);
// GetHeader, with any command but `command` taken as "unexpected data". True when it came.
bool ExpectHeader(LinkContext& link, uint8_t command);
// The PC's RDY, answered by the calculator's ACK.
bool ReadyCheck(LinkContext& link);

// Receives a data packet whatever its command. Only on success are the packet's fields set; a
// block that was allocated is freed on every way out with an error.
bool GetDataPacket(LinkContext& link, Packet& packet, bool showProgress, bool verifyChecksum);

// Sends the header, the data and the checksum. A packet without data, or with more than 65535
// bytes, cannot be sent: it is refused as "unexpected data" before any byte goes out.
bool SendDataPacket(LinkContext& link, const OutgoingPacket& packet, bool showProgress);

// Resets the lines, shows "Error : " and the message on the status line, and waits for a click
// or a key (a waiting key, such as the ESC that ended a cable wait, is thrown away first).
void ShowLinkError(LinkContext& link, std::string_view message);
// What to tell the user of the last link error: why the selected port cannot be driven when it
// cannot, otherwise the error's LinkErrorText (or the text given).
std::string LinkFailureText(const LinkContext& link);
std::string LinkFailureText(const LinkContext& link, std::string_view otherwise);
// The same wait for a text that is not an error: the user reads it, clicks or presses a key,
// and the status line goes back to the panels' summaries.
void ShowStatusMessage(LinkContext& link, std::string_view text);

// The ready check, repeated for TI_SEARCH_MAX passes (at least one); true when the calculator
// answered, or at once when SKIP_TI_RESET is on. A failed search has shown its error.
bool FindCalculator(LinkContext& link);

}  // namespace kelmo
