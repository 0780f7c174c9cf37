/*
 * Checks the writers and the reader of calculator files against files laid out by hand, byte for
 * byte. HandFile builds the expected bytes field by field, so a mistake shared by the writer and
 * the reader cannot cancel out. The layout is a 60-byte header, 16 bytes per entry, six bytes of
 * file size and mark, then each variable's data with its checksum. Later tests feed the reader
 * foreign, damaged and cut files and check which entries it still gives back.
 */
#include "formats/ti_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/bytes.h"

namespace kelmo {
namespace {

using Bytes = std::vector<uint8_t>;

VarName Name(std::string_view text) { return MakeVarName(text); }

// The offset of the first byte in which the two differ, and both bytes there.
::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want) {
    // The common part is compared first, so that files of different lengths still report the first
    // byte that differs; the lengths matter only once that part agrees.
    const size_t common = std::min(got.size(), want.size());
    for (size_t i = 0; i < common; ++i) {
        if (got[i] != want[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at offset " << i << ": got " << int{got[i]} << ", want "
                   << int{want[i]};
        }
    }
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure() << "lengths differ from offset " << common << ": got "
                                             << got.size() << " bytes, want " << want.size();
    }
    return ::testing::AssertionSuccess();
}

// Files laid out by hand, field by field, as other writers may lay them out.
struct HandFile {
    // The calls append in the order they are made, so a file must be built as Header, one Entry
    // per variable or folder, SizeAndMark, then Data. Nothing checks that the count, offsets and
    // size agree, which lets a test write a file that contradicts itself.
    ByteWriter out;

    HandFile& Header(std::string_view folder_field, std::string_view comment, uint16_t n,
                     uint8_t major = 1, uint8_t minor = 0) {
        out.Text("**TI92**");
        out.U8(major);
        out.U8(minor);
        // The field must not exceed 8 bytes, nor the comment 40: the pad length is unsigned and
        // would wrap to a huge count.
        out.Text(std::string(folder_field).append(8 - folder_field.size(), '\0'));
        out.Text(std::string(comment).append(40 - comment.size(), '\0'));
        out.U16(n);
        return *this;
    }
    HandFile& Entry(uint32_t offset, std::string_view name_field, uint8_t type,
                    uint8_t attribute = 0, uint16_t reserved = 0) {
        // An entry takes 4 + 8 + 1 + 1 + 2 = 16 bytes, so with n entries the data starts at 60 +
        // 16n + 6: 82 for one entry, 114 for three.
        out.U32(offset);
        out.Text(std::string(name_field).append(8 - name_field.size(), '\0'));
        out.U8(type);
        out.U8(attribute);
        out.U16(reserved);
        return *this;
    }
    HandFile& SizeAndMark(uint32_t size) {
        // The size is whatever the caller claims, counted from the start of the file to its end;
        // the damage test passes wrong ones.
        out.U32(size);
        out.U8(0xA5);
        out.U8(0x5A);
        return *this;
    }
    HandFile& Data(const Bytes& data) {
        out.Bytes(data);
        // The two checksum bytes count towards the next offset: five bytes of data take up seven
        // in the file.
        out.U16(Checksum(data));
        return *this;
    }
    // Returns a copy, so the result outlives the temporary HandFile on which the calls are
    // chained.
    Bytes bytes() { return out.bytes(); }
};

// A name in the field form this program writes: a zero after it, blanks after that.
std::string Written(std::string_view name) {
    std::string field(name);
    // A name of eight characters fills the field and gets no zero. A shorter one does: x1 becomes
    // x, 1, zero and five blanks.
    if (field.size() < 8) field += '\0';
    return field.append(8 - field.size(), ' ');
}

const Bytes kTenBytes = {0, 0, 0, 6, 1, 2, 3, 4, 5, 6};

TEST(VarName, FieldFormBothWays) {
    struct Case {
        std::string memory;
        Bytes field;
    };
    // In memory a name is padded with blanks, and the zero marks its end in the field. A blank
    // inside a name must survive, and a name of blanks alone gives a field that starts with the
    // zero.
    const Case cases[] = {
        {"x1      ", {'x', '1', 0, ' ', ' ', ' ', ' ', ' '}},
        {"abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
        {"a b     ", {'a', ' ', 'b', 0, ' ', ' ', ' ', ' '}},
        {"        ", {0, ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
    };
    for (const Case& c : cases) {
        const VarName field = NameToField(Name(c.memory));
        EXPECT_EQ(Bytes(field.begin(), field.end()), c.field) << c.memory;
        EXPECT_EQ(FieldToName(field), Name(c.memory)) << c.memory;
    }
    const VarName zero_padded = {'x', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(FieldToName(zero_padded), Name("x"));
    // What follows the first zero is ignored, whatever it is, and the name is padded with blanks
    // again.
    const VarName junk_after_zero = {'x', 0, 'q', 'q', 0, 7, 'z', 'z'};
    EXPECT_EQ(FieldToName(junk_after_zero), Name("x"));
}

// A single file's comment names the model it was written for, in the TI-92's 40 bytes.
TEST(TiFile, ASingleFilesCommentNamesItsModel) {
    // The model's name takes up five characters: TI92 is followed by an extra blank where TI92+ is
    // not, so the comment stays at 40 bytes for each model.
    const std::pair<CalcModel, std::string_view> cases[] = {
        {CalcModel::Ti92, " - TI92  file saved with  KELMO! v1.1 - "},
        {CalcModel::Ti92Plus, " - TI92+ file saved with  KELMO! v1.1 - "},
        {CalcModel::V200, " - V200  file saved with  KELMO! v1.1 - "},
        {CalcModel::Ti89, " - TI89  file saved with  KELMO! v1.1 - "},
        {CalcModel::Ti89Titanium, " - 89Ti  file saved with  KELMO! v1.1 - "},
    };
    for (const auto& [model, comment] : cases) {
        const Bytes file = WriteSingleFile(Name("main"), Name("x1"), 0x00, kTenBytes, model);
        const auto header = ReadTiFileHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(std::string(header->comment.begin(), header->comment.end()), comment);
    }
}

// The header names the variable's own folder.
TEST(TiFile, SingleVariableLayout) {
    for (const char* folder : {"main", "games", "abcdefgh"}) {
        const Bytes file = WriteSingleFile(Name(folder), Name("x1"), 0x00, kTenBytes);
        // 82 bytes before the data, ten of data and two of checksum.
        ASSERT_EQ(file.size(), 94u);
        const Bytes want = HandFile()
                               .Header(Written(folder), kSingleComment, 1)
                               .Entry(82, Written("x1"), 0x00)
                               .SizeAndMark(94)
                               .Data(kTenBytes)
                               .bytes();
        EXPECT_TRUE(SameBytes(file, want)) << folder;
        EXPECT_EQ(FieldToName(ReadTiFile(file)->header.default_folder), Name(folder)) << folder;
    }
}

TEST(TiFile, GroupLayoutAndRoundTrip) {
    const Bytes a = {1, 2, 3, 4, 5}, b = {9, 9, 9, 9};
    const TiGroupEntry entries[] = {
        {Name("main"), kTiFolderEntry, {}}, {Name("a"), 0x0B, a}, {Name("abcdefgh"), 0x00, b}};
    const auto file = WriteGroupFile(entries);
    ASSERT_TRUE(file);
    EXPECT_EQ(TiDataStart(3), 114u);
    // A folder entry has no data, so main shares offset 114 with the variable after it. The data
    // of a takes 5 + 2 bytes and puts the next at 121, and 4 + 2 more give the size, 127.
    const Bytes want = HandFile()
                           .Header("", kGroupComment, 3)
                           .Entry(114, Written("main"), kTiFolderEntry)
                           .Entry(114, Written("a"), 0x0B)
                           .Entry(121, "abcdefgh", 0x00)
                           .SizeAndMark(127)
                           .Data(a)
                           .Data(b)
                           .bytes();
    EXPECT_TRUE(SameBytes(*file, want));

    const auto read = ReadTiFile(*file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items.size(), 3u);
    EXPECT_EQ(read->entries_missing, 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->items[i].name, entries[i].name) << i;
        EXPECT_EQ(read->items[i].type, entries[i].type) << i;
        EXPECT_EQ(read->items[i].state, TiItemState::Read) << i;
        EXPECT_EQ(read->items[i].data, Bytes(entries[i].data.begin(), entries[i].data.end())) << i;
    }
    // Writing what was read must give the same file again, which shows that the reader loses
    // nothing the writer needs.
    const TiGroupEntry again[] = {{read->items[0].name, read->items[0].type, {}},
                                  {read->items[1].name, read->items[1].type, read->items[1].data},
                                  {read->items[2].name, read->items[2].type, read->items[2].data}};
    EXPECT_TRUE(SameBytes(*WriteGroupFile(again), *file));
}

TEST(TiFile, SingleRoundTripThroughTheReader) {
    const Bytes file = WriteSingleFile(Name("main"), Name("prog1"), 0x12, kTenBytes);
    const auto read = ReadTiFile(file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items.size(), 1u);
    EXPECT_EQ(read->items[0].name, Name("prog1"));
    EXPECT_EQ(read->items[0].type, 0x12);
    EXPECT_EQ(read->items[0].data, kTenBytes);
    EXPECT_TRUE(SameBytes(
        WriteSingleFile(FieldToName(read->header.default_folder), read->items[0].name, 0x12, read->items[0].data),
        file));
}

// Other writers: names padded with zeros, attribute and reserved bytes set, a default folder,
// any comment, another version, a trailing folder entry without variables.
TEST(TiFile, ForeignFormsAreRead) {
    const Bytes a = {0, 0, 0, 1, 7}, b = {0, 0, 0, 2, 8, 8};
    // Four entries put the data at 60 + 64 + 6 = 130. The first variable ends at 137 and the
    // second at 145, which is both the file's size and the offset of the last folder entry.
    const Bytes file = HandFile()
                           .Header("prog", "written elsewhere", 4, 2, 5)
                           .Entry(130, "x", 0x00, 0x03, 0xBEEF)
                           .Entry(130, "games", kTiFolderEntry, 0x80, 1)
                           .Entry(137, "hiscore", 0x0C, 0x01, 0xFFFF)
                           .Entry(145, "empty", kTiFolderEntry)
                           .SizeAndMark(145)
                           .Data(a)
                           .Data(b)
                           .bytes();
    const auto read = ReadTiFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->header.version_major, 2);
    EXPECT_EQ(read->header.entry_count, 4);
    ASSERT_EQ(read->items.size(), 4u);
    EXPECT_EQ(read->items[0].name, Name("x"));
    EXPECT_EQ(read->items[0].data, a);
    EXPECT_TRUE(read->items[1].IsFolder());
    EXPECT_EQ(read->items[1].name, Name("games"));
    EXPECT_EQ(read->items[2].name, Name("hiscore"));
    EXPECT_EQ(read->items[2].data, b);
    EXPECT_TRUE(read->items[3].IsFolder());
    for (const TiFileItem& item : read->items) EXPECT_EQ(item.state, TiItemState::Read);
}

TEST(TiFile, DamagedEntriesAreMarkedAndTheRestRead) {
    const Bytes a = {0, 0, 0, 1, 7}, b = {0, 0, 0, 2, 8, 8};
    // The last entry ends at the claimed size: before its start, or past the file's end.
    for (uint32_t claimed_size : {120u, 400u}) {
        // An entry ends where the next one starts, so the claimed size bears on the last entry
        // alone. That one starts at 129, the real end of the file: 120 lies before it and 400
        // beyond the bytes there are.
        Bytes file = HandFile()
                         .Header("", "", 3)
                         .Entry(114, "bad", 0x00)
                         .Entry(121, "good", 0x00)
                         .Entry(129, "last", 0x00)
                         .SizeAndMark(claimed_size)
                         .Data(a)
                         .Data(b)
                         .bytes();
        // Offset 118 is the fifth byte of the data starting at 114. The stored checksum stays as
        // it was and no longer fits.
        file[118] ^= 0xFF;  // a byte of "bad"'s data
        const auto read = ReadTiFile(file);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->items.size(), 3u);
        EXPECT_EQ(read->items[0].state, TiItemState::BadChecksum) << claimed_size;
        EXPECT_EQ(read->items[1].state, TiItemState::Read) << claimed_size;
        EXPECT_EQ(read->items[1].data, b) << claimed_size;
        EXPECT_EQ(read->items[2].state, TiItemState::Unreadable) << claimed_size;
    }
}

TEST(TiFile, EntryCountZeroAndShortHeader) {
    // 66 is a file without entries: 60 bytes of header and six of size and mark.
    const auto empty = ReadTiFile(HandFile().Header("", "", 0).SizeAndMark(66).bytes());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->items.empty());
    // One byte short of a header, so there is nothing to return.
    EXPECT_FALSE(ReadTiFile(Bytes(59, 0)));
}

// A group file cut at every length: the reader never reads past the cut (the sanitizer would
// say so), gives back whole every variable that the cut leaves whole, and marks the others.
TEST(TiFile, GroupTruncatedAtEveryOffset) {
    const Bytes a = {0, 0, 0, 1, 7}, b = {0, 0, 0, 2, 8, 8};
    const TiGroupEntry entries[] = {{Name("main"), kTiFolderEntry, {}},
                                    {Name("a"), 0x00, a},
                                    {Name("b"), 0x00, b},
                                    {Name("x"), kTiFolderEntry, {}}};
    const Bytes whole = *WriteGroupFile(entries);
    // The data starts at 130, so a ends, with its checksum, at 130 + 5 + 2 = 137. The variable b
    // ends with the file at 145, and since each cut is shorter than that, b is never whole.
    const size_t a_end = TiDataStart(4) + a.size() + 2;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto read = ReadTiFile(part);
        if (cut < kTiHeaderSize) {
            EXPECT_FALSE(read) << cut;
            continue;
        }
        ASSERT_TRUE(read) << cut;
        // Only entries that lie wholly before the cut count: a cut at 100 leaves 40 bytes of
        // table, which is two entries and a part.
        const size_t table_entries = (cut - kTiHeaderSize) / kTiEntrySize;
        EXPECT_EQ(read->items.size(), std::min<size_t>(4, table_entries)) << cut;
        // The header still says four, so entries lost with the table must be reported as missing
        // and not dropped silently.
        EXPECT_EQ(read->items.size() + read->entries_missing, 4u) << cut;
        for (const TiFileItem& item : read->items) {
            if (item.IsFolder()) continue;
            // The cut takes the size field's truth away, but a is bounded by the offset of b and
            // can still be checked from 137 bytes on.
            const bool whole_a = item.name == Name("a") && cut >= a_end;
            EXPECT_EQ(item.state, whole_a ? TiItemState::Read : TiItemState::Unreadable)
                << "cut at " << cut << ", entry " << std::string(item.name.begin(), item.name.end());
            if (whole_a) {
                EXPECT_EQ(item.data, a) << cut;
            }
        }
    }
}

TEST(TiFile, GroupOfMoreThan255EntriesIsRefused) {
    // 255 entries are the most that are accepted, folder entries included; one more gives no file
    // at all, not a shortened one.
    std::vector<TiGroupEntry> entries(255, TiGroupEntry{Name("f"), kTiFolderEntry, {}});
    EXPECT_TRUE(WriteGroupFile(entries));
    entries.push_back(entries.back());
    EXPECT_FALSE(WriteGroupFile(entries));
}

TEST(TiFile, BackupLayoutAndRoundTrip) {
    const Bytes data(3000, 0x5C);
    const Bytes file = WriteBackupFile("2.1", data);
    // A backup has the layout of a single file, with the ROM version in the entry's name field.
    // The data starts at 82, so the size is 82 + 3000 + 2, written here as 84 plus the length.
    const Bytes want = HandFile()
                           .Header("", kBackupComment, 1)
                           .Entry(82, "2.1", kTiBackupEntry)
                           .SizeAndMark(static_cast<uint32_t>(84 + data.size()))
                           .Data(data)
                           .bytes();
    EXPECT_TRUE(SameBytes(file, want));
    const auto read = ReadBackupFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rom_version, "2.1");
    EXPECT_EQ(read->data, data);
    EXPECT_TRUE(read->checksum_ok);

    // The version has nine characters and the field eight, so the last one is lost; a full field
    // must be read without a zero to end it.
    const auto long_version = ReadBackupFile(WriteBackupFile("1.12b345x", data));
    ASSERT_TRUE(long_version);
    EXPECT_EQ(long_version->rom_version, "1.12b345");

    Bytes damaged = file;
    // Offset 100 lies in the data. A wrong checksum is reported with the backup, which is still
    // returned, whereas a cut file below is refused.
    damaged[100] ^= 1;
    EXPECT_FALSE(ReadBackupFile(damaged)->checksum_ok);
    // The cuts leave nothing, one byte less than the table and mark, no data at all, and part of
    // the data.
    for (size_t cut : {0u, 81u, 82u, 1000u}) {
        EXPECT_FALSE(ReadBackupFile(Bytes(file.begin(), file.begin() + cut))) << cut;
    }
}

}  // namespace
}  // namespace kelmo
