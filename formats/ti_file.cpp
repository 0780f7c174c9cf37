/*
 * Reads and writes the calculator's files: single variables, groups with folders, and the TI-92's
 * backups. A file is a header, a table of entries, the file's size and a mark, then each
 * variable's data followed by a checksum. Entries hold offsets but no lengths, so a reader finds
 * where data end from the next variable's offset or the file size, and a writer must lay the data
 * out in entry order. Names are padded with blanks in memory and ended by a zero in the file;
 * NameToField and FieldToName convert at that border. Damaged variables are reported one by one,
 * not by refusing the whole file.
 */
#include "formats/ti_file.h"

#include <algorithm>

#include "formats/bytes.h"

namespace kelmo {
namespace {

constexpr uint8_t kBlank = 0x20;
// All zeros, which FieldToName turns into a blank name; VariablesOf takes that as no folder given.
constexpr VarName kNoFolder{};

// When the bytes cannot be had, the array stays all zero and nothing tells the caller so.
template <size_t N>
std::array<uint8_t, N> ReadArray(ByteReader& in) {
    std::array<uint8_t, N> out{};
    if (const auto bytes = in.Bytes(N)) std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

// Shared by BackupGroupComment, which writes it, and MarkedAsBackup, which looks for it: a change
// here would leave group backups already written unrecognized.
constexpr std::string_view kBackupMark = "Backup";
constexpr size_t kCommentBytes = 40;

// A comment shorter than its field is followed by zero bytes.
void WriteHeader(ByteWriter& out, CalcModel model, const VarName& default_folder,
                 std::string_view comment, size_t entry_count) {
    out.Text(Traits(model).signature);
    out.U8(1);
    out.U8(0);
    out.Bytes(default_folder);
    // Longer comments are cut, since the entry count must follow at a fixed place.
    const std::string_view text = comment.substr(0, kCommentBytes);
    out.Text(text);
    for (size_t i = text.size(); i < kCommentBytes; ++i) out.U8(0);
    out.U16(static_cast<uint16_t>(entry_count));
}

// One entry takes 16 bytes. `name` is expected padded with blanks and gets its file form here, so
// callers need not convert it.
void WriteEntry(ByteWriter& out, size_t data_offset, const VarName& name, uint8_t type,
                uint8_t attribute = 0, uint16_t reserved = 0) {
    out.U32(static_cast<uint32_t>(data_offset));
    out.Bytes(NameToField(name));
    out.U8(type);
    out.U8(attribute);
    out.U16(reserved);
}

void WriteSizeAndMark(ByteWriter& out, size_t file_size) {
    out.U32(static_cast<uint32_t>(file_size));
    out.Bytes(DataMark);
}

void WriteData(ByteWriter& out, std::span<const uint8_t> data) {
    out.Bytes(data);
    // The checksum covers the data alone, not the entry that describes them.
    out.U16(Checksum(data));
}

// A single-variable or backup file: one entry, its data right after the header.
std::vector<uint8_t> OneEntryFile(CalcModel model, const VarName& default_folder,
                                  std::string_view comment, const VarName& name, uint8_t type,
                                  std::span<const uint8_t> data, uint8_t attribute) {
    ByteWriter out;
    WriteHeader(out, model, default_folder, comment, 1);
    WriteEntry(out, kTiSingleDataOffset, name, type, attribute);
    // The size field counts the whole file, from the signature to the last checksum.
    WriteSizeAndMark(out, kTiSingleDataOffset + data.size() + kChecksumSize);
    WriteData(out, data);
    return std::move(out.bytes());
}

// The fields are read in file order and tested together afterwards; an entry lacking one of the
// tested numbers gives none.
std::optional<TiFileEntry> ReadEntry(ByteReader& in) {
    TiFileEntry e;
    const auto offset = in.U32();
    e.name = ReadArray<8>(in);
    const auto type = in.U8(), attribute = in.U8();
    const auto reserved = in.U16();
    if (!offset || !type || !attribute || !reserved) return std::nullopt;
    e.data_offset = *offset;
    e.type = *type;
    e.attribute = *attribute;
    e.reserved = *reserved;
    return e;
}

// Where a variable's data and checksum end: at the next variable's data (folder entries hold
// none), or at the file's claimed end after the last one.
size_t DataEnd(const std::vector<TiFileEntry>& entries, size_t index, size_t file_end) {
    // With A at offset 100, a folder, then B at 150, A's bytes end at 150: the folder between them
    // is passed over.
    for (size_t next = index + 1; next < entries.size(); ++next) {
        if (entries[next].type != kTiFolderEntry) return entries[next].data_offset;
    }
    return file_end;
}

struct CheckedData {
    std::vector<uint8_t> data;
    bool checksum_ok = false;
};

// The bytes from start up to the 2-byte checksum that ends at `end`; nothing when they do not
// lie within the file in that order.
std::optional<CheckedData> ReadChecked(std::span<const uint8_t> file, size_t start, size_t end) {
    // The order of the tests matters: `end - start` is unsigned and means something only once
    // `end` is known not to lie before `start`.
    if (end > file.size() || end < start || end - start < kChecksumSize) return std::nullopt;
    // From 100 to 150 this is 48 data bytes, with the checksum at 148.
    const auto data = file.subspan(start, end - start - kChecksumSize);
    const uint16_t stored = ReadU16(file, end - kChecksumSize);
    return CheckedData{{data.begin(), data.end()}, stored == Checksum(data)};
}

TiFileItem ReadItem(std::span<const uint8_t> file, const std::vector<TiFileEntry>& entries,
                    size_t index, size_t file_end) {
    const TiFileEntry& e = entries[index];
    // Starts as Read and is downgraded below. A folder returns at once, as it has no data to
    // check.
    TiFileItem item{FieldToName(e.name), e.type, TiItemState::Read, {}, e.attribute};
    if (item.IsFolder()) return item;
    auto checked = ReadChecked(file, e.data_offset, DataEnd(entries, index, file_end));
    // The item stays in the list with empty data, so that the caller can still name it and the
    // others are read.
    if (!checked) {
        item.state = TiItemState::Unreadable;
        return item;
    }
    item.data = std::move(checked->data);
    // The data are kept even so; it is for the caller to decide whether to use them.
    if (!checked->checksum_ok) item.state = TiItemState::BadChecksum;
    return item;
}

}  // namespace

// Writes a single zero behind the name, and the blanks after it stay. A name that fills all 8
// bytes gets no zero, and a field that is already all zeros is unchanged.
VarName NameToField(const VarName& name) noexcept {
    VarName field = name;
    size_t length = field.size();
    while (length > 0 && field[length - 1] == kBlank) --length;
    if (length < field.size()) field[length] = 0;
    return field;
}

// Everything from the first zero on becomes blank, so that leftovers behind it cannot make two
// equal names compare as different.
VarName FieldToName(const VarName& field) noexcept {
    VarName name = field;
    const auto zero = std::find(name.begin(), name.end(), uint8_t{0});
    std::fill(zero, name.end(), kBlank);
    return name;
}

std::optional<TiFileHeader> ReadTiFileHeader(std::span<const uint8_t> file) noexcept {
    // This check is what allows the numbers below to be dereferenced without a test of each.
    if (file.size() < kTiHeaderSize) return std::nullopt;
    ByteReader in(file);
    TiFileHeader h;
    h.signature = ReadArray<8>(in);
    h.version_major = *in.U8();
    h.version_minor = *in.U8();
    h.default_folder = ReadArray<8>(in);
    h.comment = ReadArray<40>(in);
    h.entry_count = *in.U16();
    return h;
}

bool HasTiSignature(std::span<const uint8_t> file) noexcept {
    return SignatureOf(file).has_value();
}

// Fails only when the header itself is cut short. An unknown signature is no obstacle here: the
// items are read all the same, but without attributes.
std::optional<TiFileContents> ReadTiFile(std::span<const uint8_t> file) {
    const auto header = ReadTiFileHeader(file);
    if (!header) return std::nullopt;
    TiFileContents contents{*header, {}, 0};
    ByteReader in(file.subspan(kTiHeaderSize));
    std::vector<TiFileEntry> entries;
    for (size_t i = 0; i < header->entry_count; ++i) {
        const auto entry = ReadEntry(in);
        // A table that ends early keeps the entries read so far; the rest are counted in
        // `entries_missing`.
        if (!entry) break;
        entries.push_back(*entry);
    }
    contents.entries_missing = header->entry_count - entries.size();
    // Without a size field the actual length serves as the end. A claimed size beyond the actual
    // length makes the last variable Unreadable, as ReadChecked refuses it.
    const size_t file_end = in.U32().value_or(static_cast<uint32_t>(file.size()));
    // The TI-92 keeps no attributes: whatever its files hold in that byte is not one.
    const auto signature = SignatureOf(file);
    const bool attributes = signature && signature->model != CalcModel::Ti92;
    for (size_t i = 0; i < entries.size(); ++i) {
        contents.items.push_back(ReadItem(file, entries, i, file_end));
        if (!attributes) contents.items.back().attribute = var_attribute::kNone;
    }
    return contents;
}

// Overwrites five characters of the standard comment with the model's short name, padded with
// blanks so that the length stays the same: "89Ti" gets one blank, "TI92+" fills the space.
std::string SingleFileComment(CalcModel model) {
    constexpr size_t kModelAt = 3, kModelCells = 5;
    std::string comment(kSingleComment);
    std::string name(ShortName(model));
    name.resize(kModelCells, ' ');
    return comment.replace(kModelAt, kModelCells, name);
}

std::vector<uint8_t> WriteSingleFile(const VarName& folder, const VarName& name, uint8_t type,
                                     std::span<const uint8_t> data, CalcModel model,
                                     uint8_t attribute) {
    // The TI-92 keeps no attributes, so one carried over from another model's variable is dropped.
    if (model == CalcModel::Ti92) attribute = var_attribute::kNone;
    return OneEntryFile(model, NameToField(folder), SingleFileComment(model), name, type, data,
                        attribute);
}

std::string FileExtension(CalcModel model, uint8_t type) {
    return "." + std::string(Traits(model).extension) + FileLetter(type);
}

std::string GroupExtension(CalcModel model) {
    return "." + std::string(Traits(model).extension) + "g";
}

// The "?" stands for the type's letter, so the mask takes in single files and groups alike.
std::string FileMask(CalcModel model) {
    return "*." + std::string(Traits(model).extension) + "?";
}

namespace {

// What a folder entry's reserved word holds: the TI-92's 0, the others' count of the folder's
// variables.
uint16_t FolderCount(std::span<const TiGroupEntry> entries, size_t folder, CalcModel model) {
    if (model == CalcModel::Ti92) return 0;
    uint16_t n = 0;
    // Counts up to the next folder entry: for a folder, A, B, a folder, C the results are 2 and 1.
    for (size_t i = folder + 1; i < entries.size() && entries[i].type != kTiFolderEntry; ++i) ++n;
    return n;
}

}  // namespace

std::string BackupGroupComment(CalcModel model) {
    return std::string(kBackupMark) + " file of a " + std::string(Traits(model).name);
}

bool MarkedAsBackup(const TiFileHeader& header) noexcept {
    // Only the beginning is compared, with case, so the model's name behind the mark does not
    // matter.
    return std::equal(kBackupMark.begin(), kBackupMark.end(), header.comment.begin());
}

std::optional<std::vector<uint8_t>> WriteGroupFile(std::span<const TiGroupEntry> entries,
                                                   CalcModel model, GroupKind kind) {
    // The header's entry count has only 16 bits, so the limit is checked before anything is
    // written.
    if (entries.size() > kMaxGroupEntries) return std::nullopt;
    const size_t data_start = TiDataStart(entries.size());
    // The size is summed beforehand because it is written ahead of the data.
    size_t file_size = data_start;
    for (const TiGroupEntry& e : entries) {
        if (e.type != kTiFolderEntry) file_size += e.data.size() + kChecksumSize;
    }
    ByteWriter out;
    const std::string comment =
        kind == GroupKind::Backup ? BackupGroupComment(model) : std::string(kGroupComment);
    WriteHeader(out, model, kNoFolder, comment, entries.size());
    // Runs along with the data that will follow. With data of 10 and 20 bytes, the second variable
    // starts 12 bytes after the first, its checksum included, and the file ends 34 bytes after
    // `data_start`.
    size_t offset = data_start;
    const bool attributes = model != CalcModel::Ti92;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TiGroupEntry& e = entries[i];
        if (e.type == kTiFolderEntry) {
            // A folder takes the current offset without advancing it, so it shares the offset of
            // the variable after it.
            WriteEntry(out, offset, e.name, e.type, 0, FolderCount(entries, i, model));
            continue;
        }
        WriteEntry(out, offset, e.name, e.type, attributes ? e.attribute : 0);
        offset += e.data.size() + kChecksumSize;
    }
    WriteSizeAndMark(out, file_size);
    // Must keep the order and the folder test of the loop above, or the offsets written there
    // would point at the wrong data.
    for (const TiGroupEntry& e : entries) {
        if (e.type != kTiFolderEntry) WriteData(out, e.data);
    }
    return std::move(out.bytes());
}

// Splits the variables over as many files as the entry limit asks for. Only neighbours are
// compared, so the variables of a folder should stand together; otherwise its entry is repeated.
std::vector<std::vector<TiGroupEntry>> GroupFileEntries(std::span<const FolderedEntry> variables) {
    std::vector<std::vector<TiGroupEntry>> groups;
    for (size_t i = 0; i < variables.size(); ++i) {
        const bool folder_changes = i == 0 || variables[i].folder != variables[i - 1].folder;
        // A change of folder needs two places, so a folder entry is never left last in a file with
        // its variable in the next.
        if (groups.empty() || groups.back().size() + (folder_changes ? 2 : 1) > kMaxGroupEntries) {
            groups.emplace_back();
        }
        std::vector<TiGroupEntry>& group = groups.back();
        // A new file in the middle of a folder repeats the folder's entry, since each file is read
        // by itself.
        if (folder_changes || group.empty())
            group.push_back({variables[i].folder, kTiFolderEntry, {}});
        group.push_back(variables[i].variable);
    }
    return groups;
}

bool IsSingleVariableFile(const TiFileContents& contents) noexcept {
    return contents.items.size() == 1 && !contents.items.front().IsFolder();
}

// The results point into `contents`, which must outlive them and stay unchanged.
std::vector<FileVariable> VariablesOf(const TiFileContents& contents) {
    const VarName main = MakeVarName("main"), header_folder = FieldToName(contents.header.default_folder);
    // The header's folder counts only for a single variable and only when it is not blank;
    // otherwise variables before the first folder entry belong to "main".
    const bool single = IsSingleVariableFile(contents) && header_folder != MakeVarName("");
    VarName folder = single ? header_folder : main;
    std::vector<FileVariable> variables;
    for (const TiFileItem& item : contents.items) {
        if (item.IsFolder()) folder = item.name;
        else variables.push_back({folder, &item});
    }
    return variables;
}

std::vector<uint8_t> WriteBackupFile(std::string_view rom_version, std::span<const uint8_t> data) {
    VarName name{};
    // Cut to the 8 bytes of the name field; a shorter version leaves zeros behind it, where
    // ReadBackupFile ends the text.
    std::copy_n(rom_version.begin(), std::min(rom_version.size(), name.size()), name.begin());
    return OneEntryFile(CalcModel::Ti92, kNoFolder, kBackupComment, name, kTiBackupEntry, data,
                        var_attribute::kNone);
}

std::optional<TiBackup> ReadBackupFile(std::span<const uint8_t> file) {
    // Covers the header, the one entry and the size field, so `entry` and `file_end` can be
    // dereferenced below.
    if (file.size() < kTiSingleDataOffset) return std::nullopt;
    ByteReader in(file.subspan(kTiHeaderSize));
    const auto entry = ReadEntry(in);
    const auto file_end = in.U32();
    auto checked = ReadChecked(file, entry->data_offset, *file_end);
    // None only when the data do not lie within the file; a wrong checksum still returns them,
    // with the flag cleared.
    if (!checked) return std::nullopt;
    const auto name_end = std::find(entry->name.begin(), entry->name.end(), uint8_t{0});
    return TiBackup{{entry->name.begin(), name_end}, std::move(checked->data),
                    checked->checksum_ok};
}

}  // namespace kelmo
