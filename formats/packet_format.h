// The calculator's packet format as both ends of the link see it: the machine ids, the command
// bytes, the header, and the layouts of the data that variable headers and directory entries
// carry. Plain bytes, so that the PC's link layer and the virtual calculator share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/var_types.h"

namespace kelmo {

// The TI-92's machine ids; the other models' are in their ModelTraits.
inline constexpr uint8_t kPcMachineId = 0x09;    // every packet the PC sends
inline constexpr uint8_t kCalcMachineId = 0x89;  // every packet the calculator sends

namespace link_command {
inline constexpr uint8_t kVar = 0x06,  // variable header packet
    kCts = 0x09,                       // clear to send, header only
    kData = 0x15,                      // data packet
    kVer = 0x2D,                       // version request (not the TI-92)
    kSkip = 0x36,                      // the calculator refuses a variable
    kAck = 0x56,                       // acknowledge; busy with a length high byte
    kChecksumError = 0x5A,             // the calculator asks for a packet again
    kRdy = 0x68,                       // ready check
    kScr = 0x6D,                       // screen request
    kCont = 0x78,                      // another directory entry follows
    kEot = 0x92,                       // end of transmission
    kReq = 0xA2,                       // request for the directory, a variable or a backup
    kRts = 0xC9;                       // a variable announced for RAM or archive (not the TI-92)
}  // namespace link_command

// Machine id, command, and the data length lowest byte first; a data packet follows it with
// the data and their 16-bit checksum.
inline constexpr std::size_t kPacketHeaderLength = 4;
// The most data bytes one packet's 16-bit length can announce.
inline constexpr std::size_t kMaxPacketData = 0xFFFF;

// The data of VAR and REQ packets: size (4 bytes), type, and (not in the PC's backup header,
// nor in a directory request) the full name behind its length byte.
struct VarHeader {
    uint32_t size = 0;
    uint8_t type = 0;
    std::string name;
};
std::vector<uint8_t> EncodeVarHeader(const VarHeader& header);
enum class NameField : uint8_t { Required, MayBeMissing };
std::optional<VarHeader> DecodeVarHeader(std::span<const uint8_t> data, NameField name_field);

// A directory entry packet's data: 4 unused bytes, the name padded with 00h, the type, an
// unused byte and the size.
namespace directory_entry {
inline constexpr std::size_t kNameOffset = 4, kTypeOffset = 12, kSizeOffset = 14, kLength = 18;
}
struct DirectoryEntry {
    VarName name{};  // 00h padding stored as blanks
    uint8_t type = 0;
    int32_t size = 0;  // a variable's bytes; nothing for a folder
    uint8_t attribute = 0;  // the family's listings only: var_attribute
};
// None when the data are too short to hold an entry.
std::optional<DirectoryEntry> ParseDirectoryEntry(std::span<const uint8_t> data);
// A name of at most 8 characters.
std::vector<uint8_t> EncodeDirectoryEntry(std::string_view name, uint8_t type, uint32_t size);

// ---- The family's listings (every model but the TI-92) --------------------------------------

// The listing is asked for with a REQ whose type is 1Ah and whose size's high byte says what:
// 1Fh the folders (no name), 1Bh the variables of the folder named.
namespace listing {
inline constexpr uint8_t kRequestType = 0x1A, kFolders = 0x1F, kFolderContents = 0x1B;
// The answer's one data packet: 4 leading bytes, then the entries; a folder's contents begin
// with the folder's own entry.
inline constexpr std::size_t kLeadingBytes = 4;
// An entry: the name padded with 00h, the type, the attribute and the size (3 bytes, then an
// unused one); the Voyage 200's entries have 8 unused bytes more.
inline constexpr std::size_t kTypeOffset = 8, kAttributeOffset = 9, kSizeOffset = 10;
}  // namespace listing
uint32_t ListingRequestSize(uint8_t what) noexcept;
std::vector<uint8_t> EncodeListingEntry(std::string_view name, uint8_t type, uint8_t attribute,
                                        uint32_t size, std::size_t entry_bytes);
// The entries of a listing's data packet; a short last entry is left out.
std::vector<DirectoryEntry> ParseListing(std::span<const uint8_t> data, std::size_t entry_bytes);

// A variable the PC sends to one of the family is announced (RTS) with its type, or with one
// of these in its place to store it locked or in the archive.
namespace announced_type {
inline constexpr uint8_t kLocked = 0x26, kArchived = 0x27;
}

}  // namespace kelmo
