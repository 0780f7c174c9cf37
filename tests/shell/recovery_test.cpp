/*
 * Saves an unsaved archive the way an abrupt end of the program does and reads the files back.
 * SaveArchiveForRecovery returns the lines to be shown, empty when there was nothing to save, and
 * these are checked along with the files. The tests cover the file's name and folder, the model's
 * group, the split of large archives and a failed write. The time stamp is passed in, so the names
 * are known beforehand.
 */
#include "shell/recovery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "formats/ti_file.h"
#include "platform/clock.h"
#include "tests/archive/archive_files.h"

namespace kelmo {
namespace {

using test::Names;

// In the form TimeStamp gives: date, hyphen, time.
constexpr const char* kStamp = "20261224-064500";

class RecoveryTest : public test::ArchiveFiles {
  protected:
    void SetUp() override {
        ArchiveFiles::SetUp();
        // Recovery writes here and not to the current directory, so it must be set before a test
        // saves.
        p.startup_directory = p.host.disk.CurrentDirectory();
    }
    std::string PathOf(const std::string& name) const { return p.startup_directory + "/" + name; }
    // "folder\name" of every variable in the group file.
    Names Recovered(const std::string& name) const {
        // A folder item gives its name to the variables after it until the next folder. A "?" in
        // the result means a variable came before any folder, and "<no file>" that the file could
        // not be read.
        Names names;
        const auto read = ReadTiFile(FileBytes(name));
        if (!read) return {"<no file>"};
        std::string folder = "?";
        for (const TiFileItem& item : read->items) {
            // Names come padded with blanks, which would spoil the comparison.
            const std::string text = TrimRight(NameText(item.name));
            if (item.IsFolder()) {
                folder = text;
            } else {
                names.push_back(folder + "\\" + text);
            }
        }
        return names;
    }
};

// Variables of a family calculator are recovered as a group of their model, marks and all;
// variables of models that no one file takes go into the TI-92's group, whole.
TEST_F(RecoveryTest, AFamilyArchiveIsRecoveredAsItsModelsGroup) {
    const struct {
        std::vector<CalcModel> models;  // of main\a, main\b
        const char* file;
    } cases[] = {
        {{CalcModel::Ti89, CalcModel::Ti89Titanium}, "kelmo-recovery-20261224-064500.89g"},
        {{CalcModel::Ti92, CalcModel::V200}, "kelmo-recovery-20261224-064500.v2g"},
        {{CalcModel::Ti92, CalcModel::Ti89}, "kelmo-recovery-20261224-064500.92g"},
    };
    for (const auto& c : cases) {
        Add("main", {"a", "b"});
        Entry("main", "a")->model = c.models[0];
        Entry("main", "b")->model = c.models[1];
        Entry("main", "b")->attribute = var_attribute::kArchived;
        EXPECT_NE(SaveArchiveForRecovery(p, kStamp).find(PathOf(c.file)), std::string::npos)
            << c.file;
        EXPECT_EQ(Recovered(PathOf(c.file)), (Names{"main\\a", "main\\b"})) << c.file;
        // The expected mark follows from the file's ending, so the table needs no column for it.
        const bool marks = !std::string_view(c.file).ends_with(".92g");  // the TI-92 keeps none
        // Item 0 is the folder "main" and item 1 is "a", so item 2 is "b", the one marked as
        // archived.
        EXPECT_EQ(ReadTiFile(FileBytes(PathOf(c.file)))->items[2].attribute,
                  marks ? var_attribute::kArchived : var_attribute::kNone)
            << c.file;
    }
}

TEST_F(RecoveryTest, ASavedArchiveWritesNothing) {
    Add("main", {"a"});
    // There is a variable to save, so the empty result comes from this flag and not from an empty
    // archive.
    p.flags.archive_saved = true;
    EXPECT_EQ(SaveArchiveForRecovery(p, kStamp), "");
    EXPECT_FALSE(p.host.disk.Exists("kelmo-recovery-20261224-064500.92g"));
}

TEST_F(RecoveryTest, AnUnsavedArchiveGoesIntoTheStartUpFolder) {
    Add("main", {"a", "b"});
    Add("games", {"g"});
    ASSERT_TRUE(p.host.disk.MakeDirectory("elsewhere"));
    ASSERT_TRUE(p.host.disk.ChangeDirectory("elsewhere"));  // where the browser left it
    const std::string file = "kelmo-recovery-20261224-064500.92g";
    // The path is spelled out from the start-up folder, so the user finds the file wherever the
    // program was last looking.
    EXPECT_EQ(SaveArchiveForRecovery(p, kStamp),
              std::string(kTitleLine) + "\nThe archive was not saved; it is in " + PathOf(file) + "\n");
    // "games" comes before "main" although it was added after it.
    EXPECT_EQ(Recovered(PathOf(file)), (Names{"games\\g", "main\\a", "main\\b"}));

    // A second end within the same second keeps the first file.
    EXPECT_NE(SaveArchiveForRecovery(p, kStamp).find(PathOf("kelmo-recovery-20261224-064500-a.92g")),
              std::string::npos);
    // Read again because the second save had the same stamp; its "-a" file must not have touched
    // this one.
    EXPECT_EQ(Recovered(PathOf(file)), (Names{"games\\g", "main\\a", "main\\b"}));
}

TEST_F(RecoveryTest, MoreThan255EntriesGoIntoSeveralFiles) {
    // Three folders of 95 variables are 285 entries, and the folders' own three make 288, over the
    // 255 of one file.
    std::vector<std::string> names;
    for (int i = 0; i < 95; ++i) names.push_back("v" + std::to_string(i));
    std::vector<const char*> pointers;
    // Done only once the list is complete: a growing vector moves its strings, and pointers taken
    // earlier would dangle.
    for (const auto& n : names) pointers.push_back(n.c_str());
    for (const char* folder : {"f1", "f2", "f3"}) Add(folder, pointers);
    const std::string lines = SaveArchiveForRecovery(p, kStamp);
    for (const char* part : {"-1.92g", "-2.92g"}) {
        EXPECT_NE(lines.find(PathOf(std::string("kelmo-recovery-20261224-064500") + part)),
                  std::string::npos) << lines;
    }
    // Recovered leaves out the folder items, so the sum is 285 even if a folder's variables are
    // spread over both files.
    EXPECT_EQ(Recovered("kelmo-recovery-20261224-064500-1.92g").size() +
                  Recovered("kelmo-recovery-20261224-064500-2.92g").size(),
              285u);
}

TEST_F(RecoveryTest, AFileThatCannotBeWrittenIsSaidSo) {
    Add("main", {"a"});
    // The probe makes the write fail with "no space left", whatever the real disk has free.
    p.host.disk.SetWriteProbe([](size_t) { return ENOSPC; });
    EXPECT_NE(SaveArchiveForRecovery(p, kStamp)
                  .find("could not be written to " + PathOf("kelmo-recovery-20261224-064500.92g") +
                        ": " + std::strerror(ENOSPC)),
              std::string::npos);
}

TEST(TimeStampTest, DateAndTimeWithoutSeparatorsButOne) {
    std::tm t{};
    // The tm fields count years from 1900 and months from 0, so 11 is December. The single digits
    // 4, 6, 5 and 9 must come out as two.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 4;
    t.tm_hour = 6;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(TimeStamp(t), "20261204-060509");
}

}  // namespace
}  // namespace kelmo
