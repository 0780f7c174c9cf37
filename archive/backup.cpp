/*
 * Moves a whole calculator backup over the link in either direction, one block at a time with a
 * handshake around each. When fetching, FetchBackup reads each header and TakeBlock the block
 * after it, whose Next result makes the loop go on, finish or fail. Sending cuts a byte span into
 * blocks and checks the calculator's answer after each. Failures travel through the link's error
 * state, which LinkFailed turns into the outcome's text. The window variants run these same
 * exchanges and draw their progress reports.
 */
#include "archive/backup.h"

#include <algorithm>
#include <optional>

#include "archive/link_context.h"
#include "archive/progress_window.h"
#include "formats/bytes.h"
#include "formats/var_types.h"
#include "link/packet.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo {
namespace {

constexpr std::string_view kTooManyBlocks = "backup larger than 255 blocks";
constexpr std::string_view kEmptyBackup = "no backup bytes to send";
constexpr std::string_view kBackupRefused =
    "backup refused by the calculator: its memory is unchanged";
constexpr uint16_t kBlockCtsLength = 0x0400;
// Header layout: size in bytes 0 to 3, type in byte 4, name length in byte 5, name from byte 6 on.
constexpr size_t kSizeBytes = 4, kNameLengthOffset = 5, kNameOffset = 6;
constexpr int kByteDigits = 6, kPercentDigits = 3;
constexpr uint8_t kBlockHeaderSize0[] = {0, 0, 0, 0, var_type::kBackup};

// The calculator's header of a block: its size and, after the type, a counted name. A header
// too short to hold a size is not one; a name cut short by the packet's end is taken as far as
// it goes.
struct BlockHeader {
    uint32_t size = 0;
    std::string name;
};

bool ParseBlockHeader(const Packet& packet, BlockHeader& header) {
    const std::span<const uint8_t> d = packet.data.bytes();
    if (d.size() < kSizeBytes) return false;
    header.size = ReadU32(d, 0);
    if (d.size() <= kNameOffset) return true;
    // The length byte is capped by what the packet holds: a length of 8 in a packet of 10 bytes
    // gives min(8, 10 - 6) = 4 characters, so the copy stays inside the data.
    const size_t length = std::min<size_t>(d[kNameLengthOffset], d.size() - kNameOffset);
    header.name.assign(d.begin() + kNameOffset, d.begin() + kNameOffset + length);
    return true;
}

RomVersion MakeRomVersion(std::string_view name) {
    RomVersion version{};
    // Names over 8 characters are cut; shorter ones leave the zero bytes from the initialisation
    // behind them.
    std::copy_n(name.begin(), std::min(name.size(), version.size()), version.begin());
    return version;
}

BackupOutcome LinkFailed(Link link) {
    return {LinkFailureText(link)};
}

BackupOutcome Unexpected(Link link) {
    // The packet arrived but does not fit the exchange, so the error is recorded here first;
    // LinkFailed takes its text from the link.
    link.cable.link_error = link_error::kUnexpectedData;
    return LinkFailed(link);
}

// The calculator's answer to a part of a backup it is sent: ACK, or SKIP when it will not take
// the backup. None when the backup goes on.
std::optional<BackupOutcome> RefusedOrFailed(Link link) {
    const uint8_t answer = GetHeader(link);
    // The link is checked before the answer is looked at, so a failed read is reported as a link
    // error and not as an unexpected answer.
    if (!LinkOk(link)) return LinkFailed(link);
    if (answer == link_command::kSkip) return BackupOutcome{std::string(kBackupRefused)};
    if (answer != link_command::kAck) return Unexpected(link);
    return std::nullopt;
}

void Report(const std::function<void(uint32_t, uint32_t)>& bytes, uint32_t done, uint32_t total) {
    if (bytes) bytes(done, total);
}

// A block holds its 4 leading bytes and at most the 1024 bytes the CTS asked for.
bool SoundBlockLength(uint16_t length) {
    // The accepted range is 4 to 1028; the lower bound is what lets BackupBytes skip the leading
    // bytes of a fetched block.
    return length >= kBlockLeadingBytes && length <= kFullBlockLength;
}

enum class Next : uint8_t { Header, Complete, Failed };

// One block after its header was acknowledged: CTS, the block, and after a short block the
// calculator's EOT.
Next TakeBlock(Link link, FetchedBackup& backup, uint32_t& total, const BackupProgress& progress) {
    if (!SendCts(link, kBlockCtsLength) || !ExpectHeader(link, link_command::kAck)) {
        return Next::Failed;
    }
    Packet block;
    if (!GetDataPacket(link, block, Progress::Hidden, ChecksumCheck::Verify)) return Next::Failed;
    if (!SoundBlockLength(block.length)) {
        link.cable.link_error = link_error::kUnexpectedData;
        return Next::Failed;
    }
    const uint16_t length = block.length;
    backup.blocks.push_back({block.command, length, std::move(block.data)});
    total += length;
    Report(progress.bytes, total, 0);
    if (!SendAck(link)) return Next::Failed;
    // Only a short block announces the end by itself. A backup that fills its last block exactly
    // gives 1028 here, so the loop goes back for a header, and a header of size 0 or an EOT ends
    // it.
    if (length == kFullBlockLength) return Next::Header;
    const bool ended = ExpectHeader(link, link_command::kEot) && SendAck(link);
    return ended ? Next::Complete : Next::Failed;
}

}  // namespace

std::vector<uint8_t> BackupBytes(const FetchedBackup& backup) {
    std::vector<uint8_t> bytes;
    for (const BackupBlock& b : backup.blocks) {
        const auto from = b.data.bytes().subspan(kBlockLeadingBytes);
        bytes.insert(bytes.end(), from.begin(), from.end());
    }
    return bytes;
}

std::string RomVersionText(const RomVersion& version) {
    return CharsToString(version, version.size());
}

int PercentSent(uint32_t sent, uint32_t total) noexcept {
    if (total == 0) return 0;
    // Adding half of the divisor before dividing rounds halves up: 1024 of 204800 bytes is 0.5 %,
    // computed as (204800 + 204800) / 409600 = 1. The 64-bit arithmetic keeps sent * 200 from
    // overflowing, and the test above avoids a division by zero.
    return static_cast<int>((uint64_t{sent} * 200 + total) / (uint64_t{total} * 2));
}

BackupOutcome FetchBackup(Link link, FetchedBackup& backup, const BackupProgress& progress) {
    if (!SendDataPacket(link, BackupRequest, Progress::Hidden) ||
        !ExpectHeader(link, link_command::kAck)) {
        return LinkFailed(link);
    }
    uint32_t total = 0;
    for (;;) {
        Packet packet;
        if (!GetDataPacket(link, packet, Progress::Hidden, ChecksumCheck::Verify))
            return LinkFailed(link);
        if (packet.command == link_command::kEot) {
            return SendAck(link) ? BackupOutcome{} : LinkFailed(link);
        }
        BlockHeader header;
        if (!ParseBlockHeader(packet, header)) return Unexpected(link);
        // The version comes from the first header alone; names in later headers are ignored.
        if (backup.blocks.empty()) {
            backup.version = MakeRomVersion(header.name);
            if (progress.version) progress.version(RomVersionText(backup.version));
        }
        // Tested before the ACK, so a block beyond the limit is never asked for. A header of size
        // 0 after 255 blocks still passes and completes the backup.
        if (header.size != 0 && backup.blocks.size() == kMaxBackupBlocks) {
            return {std::string(kTooManyBlocks)};
        }
        if (!SendAck(link)) return LinkFailed(link);
        if (header.size == 0) return {};
        switch (TakeBlock(link, backup, total, progress)) {
            case Next::Header:
                continue;
            case Next::Complete:
                return {};
            case Next::Failed:
                return LinkFailed(link);
        }
    }
}

BackupOutcome GetBackup(LinkContext& link, FetchedBackup& backup) {
    ResetLines(link, link.cable);
    BackupOutcome outcome;
    {
        // The inner scope closes the window before the outcome is returned, so the caller's own
        // messages come after it is gone.
        ProgressWindow window(link, 26, 11, 53, 13, " Retrieving backup "_ct);
        const BackupProgress shown{
            [&](std::string_view version) { window.Write(27, 12, "ROM " + CalcText(version)); },
            [&](uint32_t total, uint32_t) {
                window.Write(40, 12, NumStrSep(static_cast<int32_t>(total)) + " bytes");
            }};
        outcome = FetchBackup(link, backup, shown);
        // Runs after a failed fetch too; the outcome already holds its text by then.
        ResetLines(link, link.cable);
    }
    return outcome;
}

BackupOutcome SendBackupData(Link link, std::span<const uint8_t> data,
                             const BackupProgress& progress) {
    // Both size checks come before the first packet, so a refused backup leaves the calculator
    // untouched. The upper limit, 255 * 1024 = 261120 bytes, also makes the casts to 32 bits below
    // lossless.
    if (data.empty()) return {std::string(kEmptyBackup)};
    if (data.size() > kMaxBackupBytes) return {std::string(kTooManyBlocks)};
    const auto total = static_cast<uint32_t>(data.size());
    ByteWriter announce;
    announce.U32(total);
    announce.U8(var_type::kBackup);
    if (!SendDataPacket(link, {link_command::kVar, announce.bytes()}, Progress::Hidden)) {
        return LinkFailed(link);
    }
    if (auto stop = RefusedOrFailed(link)) return *stop;
    for (uint32_t sent = 0; sent < total;) {
        // The last block takes what remains: 2500 bytes go out as 1024, 1024 and 452.
        const auto block = data.subspan(sent, std::min<size_t>(kBackupBlockBytes, total - sent));
        // Each block needs this order: our header, the calculator's ACK, its CTS, our ACK, and
        // only then the data.
        if (!SendDataPacket(link, {link_command::kVar, kBlockHeaderSize0}, Progress::Hidden) ||
            !ExpectHeader(link, link_command::kAck) || !ExpectHeader(link, link_command::kCts) ||
            !SendAck(link)) {
            return LinkFailed(link);
        }
        sent += static_cast<uint32_t>(block.size());
        if (!SendDataPacket(link, {link_command::kData, block}, Progress::Hidden))
            return LinkFailed(link);
        Report(progress.bytes, sent, total);
        // A SKIP or a link error after any block stops the send at once, without the closing EOT.
        if (auto stop = RefusedOrFailed(link)) return *stop;
    }
    return SendHeader(link, link_command::kEot) ? BackupOutcome{} : LinkFailed(link);
}

BackupOutcome SendBackupShown(LinkContext& link, std::string_view rom_version,
                              std::span<const uint8_t> data) {
    ProgressWindow window(link, 28, 10, 51, 14, " Sending backup "_ct);
    window.Write(36, 11, "ROM " + CalcText(rom_version));
    const std::string of = NumStr(kByteDigits, static_cast<int32_t>(data.size())) + " bytes";
    const BackupProgress shown{
        {}, [&](uint32_t sent, uint32_t total) {
            window.Write(29, 12, NumStr(kByteDigits, static_cast<int32_t>(sent)) + " / " + of);
            window.Write(37, 13, NumStr(kPercentDigits, PercentSent(sent, total)) + "%");
        }};
    return SendBackupData(link, data, shown);
}

}  // namespace kelmo
