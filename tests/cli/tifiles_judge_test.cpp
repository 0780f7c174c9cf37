// TiLP's libtifiles as the judge of the single-variable files `kelmo get` writes: it reads each
// one's folder, name and type as TiLP does, and TiLP then sends the variable to that folder.
// The library's headers are C: C++ spells their `restrict` __restrict__.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

#include <gtest/gtest.h>

#include <string>

#include "archive/backup_file.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "shell/program.h"
#include "tests/cli/cli_rig.h"
#include "tests/rig/calc_rig.h"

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

// The backup of a model without a backup image, from `kelmo backup` and from Save's Backup: the
// same bytes, which libtifiles reads as the model's group of every variable but the Flash
// applications, each in its folder with its data and its archived or locked mark, under a
// comment that says it is a backup.
TEST_F(TifilesJudge, ReadsTheBackupGroupOfEveryVariable) {
    const struct {
        CalcModel model;
        const char* setting;
        ::CalcModel tilp;
    } models[] = {{CalcModel::Ti89, "TI89", CALC_TI89}, {CalcModel::Ti92Plus, "TI92PLUS", CALC_TI92P}};
    for (const auto& m : models) {
        const std::string name = "all" + GroupExtension(m.model);
        CommandRig rig;
        const std::string ini = "LPT1_DEVICE=virtual\nVIRTUAL_CALC_MODEL=" + std::string(m.setting) + "\n";
        ASSERT_TRUE(Disk().WriteFile(rig.File("kelmo!.ini"), std::vector<uint8_t>(ini.begin(), ini.end()),
                                     Replace::Allowed));
        ASSERT_EQ(rig.Run({"backup", name}), cli::kExitOk) << rig.err;
        const auto written = Disk().ReadFile(rig.File(name));
        ASSERT_TRUE(written.has_value()) << name;

        const calc::CalcMemory memory = calc::DemoMemory(m.model);
        CalcRig screen(memory, m.model);
        SaveBackupFile(screen.program, "all");
        EXPECT_EQ(screen.program.host.disk.ReadFile(name), written) << name << ": the same bytes";

        FileContent* content = tifiles_content_create_regular(m.tilp);
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(tifiles_file_read_regular(rig.File(name).c_str(), content), 0) << name;
        EXPECT_EQ(content->model, m.tilp) << name;
        EXPECT_STREQ(content->comment, ("Backup file of a " + std::string(Traits(m.model).name)).c_str());
        size_t i = 0;
        for (const calc::CalcFolder& folder : memory.folders) {
            for (const calc::CalcVariable& v : folder.variables) {
                ASSERT_LT(i, content->num_entries) << name;
                const ::VarEntry& e = *content->entries[i++];
                EXPECT_EQ(e.folder, folder.name) << name;
                EXPECT_EQ(e.name, v.name) << name;
                EXPECT_EQ(e.type, v.type) << name << " " << v.name;
                EXPECT_EQ(e.attr, v.attribute) << name << " " << v.name;
                ASSERT_EQ(e.size + 4, v.data.size()) << name << " " << v.name;
                EXPECT_TRUE(std::equal(e.data, e.data + e.size, v.data.begin() + 4)) << v.name;
            }
        }
        EXPECT_EQ(content->num_entries, i) << name << ": no Flash application";
        tifiles_content_delete_regular(content);
    }
}

}  // namespace
}  // namespace kelmo::test
