// Backups: the calculator's whole memory, fetched in blocks of 1024 bytes into memory, and a
// backup sent back to it the same way. The exchanges need only a Link and report their
// progress through a callback; the full-screen windows (" Retrieving backup ",
// " Sending backup ") are one way of showing it. Each leaves a link error in LinkError; what the
// user is to be told comes back as the outcome's problem text, which the caller shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/heap.h"
#include "link/link.h"

namespace kelmo {

struct LinkContext;

inline constexpr size_t kMaxBackupBlocks = 255;
inline constexpr size_t kBackupBlockBytes = 1024;
inline constexpr size_t kBlockLeadingBytes = 4;  // ahead of each block's backup bytes
inline constexpr size_t kFullBlockLength = kBlockLeadingBytes + kBackupBlockBytes;
inline constexpr size_t kMaxBackupBytes = kMaxBackupBlocks * kBackupBlockBytes;

// BackupBlock: one block as the calculator sent it: 4 leading bytes, then its backup bytes.
struct BackupBlock {
    uint8_t command = 0;
    uint16_t length = 0;
    CountedBlock data;
};

// The ROM version the calculator names its backup with: up to 8 characters, zero bytes after.
using RomVersion = std::array<uint8_t, 8>;

struct FetchedBackup {
    std::vector<BackupBlock> blocks;  // never more than kMaxBackupBlocks
    RomVersion version{};
};
// The blocks' backup bytes, each block without its 4 leading bytes, in block order.
std::vector<uint8_t> BackupBytes(const FetchedBackup& backup);
std::string RomVersionText(const RomVersion& version);

// What an exchange reports as it goes: the ROM version once it is known, and after every
// block the bytes moved so far (and, when sending, of how many).
struct BackupProgress {
    std::function<void(std::string_view rom_version)> version;
    std::function<void(uint32_t done, uint32_t total)> bytes;
};

struct BackupOutcome {
    std::string problem;  // empty when the backup went through
    bool ok() const noexcept { return problem.empty(); }
};

// Asks for a backup and takes its blocks until the calculator says it is complete: a header of
// size 0, a block shorter than 1028 bytes followed by EOT, or EOT in place of the next header.
// The blocks received before a failure stay in `backup` for the caller to release.
BackupOutcome FetchBackup(Link link, FetchedBackup& backup, const BackupProgress& progress = {});
// FetchBackup with the lines reset before and after, in the " Retrieving backup " window.
BackupOutcome GetBackup(LinkContext& link, FetchedBackup& backup);

// Sends the backup bytes in blocks of 1024, announced by a header with their whole length and
// each block by a header of size 0, then EOT. 1 to 255 blocks' worth of bytes, or nothing goes
// out. A calculator that answers SKIP (it cannot take the backup) ends the send with that
// said.
BackupOutcome SendBackupData(Link link, std::span<const uint8_t> data,
                             const BackupProgress& progress = {});
// SendBackupData in the " Sending backup " window, with the ROM version shown.
BackupOutcome SendBackupShown(LinkContext& link, std::string_view rom_version,
                              std::span<const uint8_t> data);

// The percentage of the backup sent, halves rounded upwards.
int PercentSent(uint32_t sent, uint32_t total) noexcept;

}  // namespace kelmo
