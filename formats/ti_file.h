// The calculator's own files, byte for byte: a single-variable file (".92" and the type's
// letter), a group file (".92g") of folders and variables, and a backup file (".92b"). All three
// share one layout: a 60-byte header, a table of 16-byte entries, the file's length, a two-byte
// mark, then each entry's data followed by its checksum. Numbers are little-endian.
//
// Readers take the whole file as a byte span and never look past its end; writers build the
// whole file in memory, to be handed to the disk in one piece. The rest of the family's files
// (".9x?", ".v2?", ".89?", groups ".9xg", ".v2g", ".89g") have the same layout under their own
// signature, with each variable's attribute (archived, locked) in its table entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/calc_model.h"
#include "formats/var_types.h"

namespace kelmo {

inline constexpr size_t kTiHeaderSize = 60;
inline constexpr size_t kTiEntrySize = 16;
inline constexpr size_t kTiSingleDataOffset = 82;  // the header of a one-entry file ends here
inline constexpr size_t kMaxGroupEntries = 255;
inline constexpr size_t kChecksumSize = 2;

inline constexpr std::string_view kTiSignature = "**TI92**";
inline constexpr uint8_t kTiFolderEntry = var_type::kFolder, kTiBackupEntry = var_type::kBackup;

inline constexpr std::string_view kSingleComment = " - TI92  file saved with  KELMO! v1.1 - ";
// kSingleComment naming the file's model: " - TI89  file saved with  KELMO! v1.1 - ".
std::string SingleFileComment(CalcModel model);
inline constexpr std::string_view kGroupComment = " - Group file saved with  KELMO! v1.1 - ";
inline constexpr std::string_view kBackupComment = " - Backup file saved with KELMO! v1.1 - ";

// DataMark: the two bytes that follow the FileSizeField.
inline constexpr std::array<uint8_t, 2> DataMark = {0xA5, 0x5A};

struct TiFileHeader {
    std::array<uint8_t, 8> signature{};
    uint8_t version_major = 1, version_minor = 0;
    VarName default_folder{};  // field form
    std::array<uint8_t, 40> comment{};
    uint16_t entry_count = 0;  // N
};

struct TiFileEntry {
    uint32_t data_offset = 0;  // a folder entry: the data offset of the variable after it
    VarName name{};             // field form
    uint8_t type = 0;
    uint8_t attribute = 0;
    uint16_t reserved = 0;
};

// FileSizeField: the whole file's length, 4 bytes right after a table of n entries; the
// DataMark follows it and the data section starts after that.
constexpr size_t FileSizeFieldOffset(size_t entry_count) {
    return kTiHeaderSize + kTiEntrySize * entry_count;
}
constexpr size_t TiDataStart(size_t entry_count) { return FileSizeFieldOffset(entry_count) + 6; }

// Writing: the byte after the last non-blank becomes 0 when the name is shorter than 8.
VarName NameToField(const VarName& name) noexcept;
// Reading: every byte from the first zero on becomes a blank.
VarName FieldToName(const VarName& field) noexcept;

// The header when the span holds its 60 bytes.
std::optional<TiFileHeader> ReadTiFileHeader(std::span<const uint8_t> file) noexcept;
// Any model's signature (SignatureOf names the model).
bool HasTiSignature(std::span<const uint8_t> file) noexcept;

// ---- Single-variable and group files ------------------------------------------------------

enum class TiItemState : uint8_t {
    Read,         // a folder, or a variable whose data and checksum were read whole and agree
    BadChecksum,  // read whole, but its stored checksum differs from the sum of its bytes
    Unreadable,   // its data would lie outside the file, or its offsets run backwards
};

// One entry of the table, with its name in memory form (FieldToName applied).
struct TiFileItem {
    VarName name{};
    uint8_t type = 0;
    TiItemState state = TiItemState::Read;
    std::vector<uint8_t> data;  // a variable that was read: its data (checksum not included)
    uint8_t attribute = var_attribute::kNone;  // the family's files: archived, locked

    bool IsFolder() const noexcept { return type == kTiFolderEntry; }
};

struct TiFileContents {
    TiFileHeader header;
    std::vector<TiFileItem> items;  // the entries whose 16 table bytes lie in the file
    size_t entries_missing = 0;     // entries that the count claims but the file cuts off
};

// Nothing when the file is shorter than the 60-byte header. A table that the file cuts short
// gives the entries it holds; without its FileSizeField the file's own length stands in.
std::optional<TiFileContents> ReadTiFile(std::span<const uint8_t> file);

// One entry to write into a group: a folder (type 0x1F, no data) or a variable with its data
// (the 4 bytes before the variable's own bytes included).
struct TiGroupEntry {
    VarName name{};  // memory form, blank-padded
    uint8_t type = 0;
    std::span<const uint8_t> data;
    uint8_t attribute = var_attribute::kNone;  // written in files of the family's other models
};

// A file of the model: its signature, and the attributes where the model keeps them. The header
// names the variable's folder, where a link program sends it back.
std::vector<uint8_t> WriteSingleFile(const VarName& folder, const VarName& name, uint8_t type,
                                     std::span<const uint8_t> data,
                                     CalcModel model = CalcModel::Ti92,
                                     uint8_t attribute = var_attribute::kNone);
// What a group file says of itself in its comment: a group of variables, or the backup of a
// model that keeps no backup image, every variable it holds ("Backup file of a TI-89").
enum class GroupKind : uint8_t { Group, Backup };
// Nothing when the group holds more than 255 entries. In the family's other models' groups a
// folder entry counts the variables after it, as their own programs write it.
std::optional<std::vector<uint8_t>> WriteGroupFile(std::span<const TiGroupEntry> entries,
                                                   CalcModel model = CalcModel::Ti92,
                                                   GroupKind kind = GroupKind::Group);
// The comment of a backup group, zero bytes after it: "Backup file of a TI-92 Plus".
std::string BackupGroupComment(CalcModel model);
// A comment that begins with "Backup" marks a group as a backup, kelmo's and other programs'.
bool MarkedAsBackup(const TiFileHeader& header) noexcept;
// The file extension of a variable of that type on the model: ".92p", ".9xp", ".89t".
std::string FileExtension(CalcModel model, uint8_t type);
// ".92g", ".9xg", ".v2g", ".89g".
std::string GroupExtension(CalcModel model);
// The file browser's mask for the model's files: "*.92?", "*.9x?", "*.v2?", "*.89?".
std::string FileMask(CalcModel model);

// A variable for a group file, with the folder it goes in.
struct FolderedEntry {
    VarName folder{};
    TiGroupEntry variable;
};
// Variables in folder order as the entries of group files of at most 255 entries each: a
// folder entry opens each file and each change of folder, and a folder that does not fit goes
// on in the next file under its folder entry again. None for no variables.
std::vector<std::vector<TiGroupEntry>> GroupFileEntries(std::span<const FolderedEntry> variables);

// A variable of a single-variable or group file with the folder it belongs in.
struct FileVariable {
    VarName folder{};
    const TiFileItem* item = nullptr;
};
// The variables of a single-variable or group file with their folders: a group's folder
// entries name the folder of the variables after them ("main" before the first); a single
// variable is in the folder its header names, "main" when that is blank.
std::vector<FileVariable> VariablesOf(const TiFileContents& contents);
// One variable entry and no folder entry: the file's header names the variable's folder.
bool IsSingleVariableFile(const TiFileContents& contents) noexcept;

// ---- Backup files ---------------------------------------------------------------------------

struct TiBackup {
    std::string rom_version;   // the first entry's name up to its first zero, at most 8
    std::vector<uint8_t> data;  // the blocks' bytes, each without its first 4
    bool checksum_ok = false;
};

// The ROM version text is cut to 8 characters and padded with zero bytes.
std::vector<uint8_t> WriteBackupFile(std::string_view rom_version, std::span<const uint8_t> data);
// Nothing when the file is shorter than its 82-byte header or its data would lie outside it.
std::optional<TiBackup> ReadBackupFile(std::span<const uint8_t> file);

}  // namespace kelmo
