// TiLP's libtifiles as the judge of the single-variable files `kelmo get` writes: it reads each
// one's folder, name and type as TiLP does, and TiLP then sends the variable to that folder.
// The library's headers are C: C++ spells their `restrict` __restrict__.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

#include <gtest/gtest.h>

#include <string>

#include "calc/backup_image.h"
#include "tests/cli/cli_rig.h"

namespace kelmo::test {
namespace {

class TifilesJudge : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { tifiles_library_init(); }
    static void TearDownTestSuite() { tifiles_library_exit(); }
};

TEST_F(TifilesJudge, ReadsTheFolderOfEveryFetchedVariable) {
    CommandRig rig;
    calc::CalcMemory memory;
    memory.folders = {{"main", {{"x", var_type::kExpr, {0, 0, 0, 0, 1, 2, 3}}}},
                      {"games", {{"readme", var_type::kText, {0, 0, 0, 0, 'r', 'e', 'a', 'd'}}}},
                      {"abcdefgh", {{"p1", var_type::kProgram, {0, 0, 0, 0, 9, 9}}}}};
    ASSERT_TRUE(Disk().WriteFile(rig.File("calc.mem"), calc::EncodeImage(memory), Replace::Allowed));
    const std::string ini = "LPT1_DEVICE=virtual\nVIRTUAL_TI92_MEMORY=calc.mem\n";
    ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"), std::vector<uint8_t>(ini.begin(), ini.end()),
                                 Replace::Allowed));
    ASSERT_EQ(rig.Run({"get", "main\\x", "games\\readme", "abcdefgh\\p1"}), cli::kExitOk) << rig.err;
    const struct {
        const char* file;
        const char* folder;
        const char* name;
        uint8_t type;
    } expected[] = {{"x.92e", "main", "x", var_type::kExpr},
                    {"readme.92t", "games", "readme", var_type::kText},
                    {"p1.92p", "abcdefgh", "p1", var_type::kProgram}};
    for (const auto& e : expected) {
        FileContent* content = tifiles_content_create_regular(CALC_TI92);
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(tifiles_file_read_regular(rig.File(e.file).c_str(), content), 0) << e.file;
        ASSERT_EQ(content->num_entries, 1u) << e.file;
        EXPECT_STREQ(content->entries[0]->folder, e.folder) << e.file;
        EXPECT_STREQ(content->entries[0]->name, e.name) << e.file;
        EXPECT_EQ(content->entries[0]->type, e.type) << e.file;
        tifiles_content_delete_regular(content);
    }
}

}  // namespace
}  // namespace kelmo::test
