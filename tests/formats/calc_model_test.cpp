/*
 * Holds the table of calculator models against values written out by hand, and checks the look-ups
 * that lead to a model: by setting word, by the machine id in an answer and by hardware id. Some
 * models share a machine id, so the answer alone narrows the choice to a family and the hardware
 * id settles it.
 */
#include "formats/calc_model.h"

#include <gtest/gtest.h>

namespace kelmo {
namespace {

TEST(CalcModelTest, EveryModelAsTheLinkAndTheFilesKnowIt) {
    struct Case {
        CalcModel model;
        uint8_t pc_id, calc_id;
        const char* title;
        const char* signature;
        const char* extension;
        uint16_t width, height;
    };
    const Case cases[] = {
        {CalcModel::Ti92, 0x09, 0x89, "<TI92>", "**TI92**", "92", 240, 128},
        {CalcModel::Ti92Plus, 0x08, 0x88, "<TI92+>", "**TI92P*", "9x", 240, 128},
        {CalcModel::V200, 0x08, 0x88, "<V200>", "**TI92P*", "v2", 240, 128},
        {CalcModel::Ti89, 0x08, 0x98, "<TI89>", "**TI89**", "89", 160, 100},
        {CalcModel::Ti89Titanium, 0x08, 0x98, "<89Ti>", "**TI89**", "89", 160, 100},
    };
    for (const Case& c : cases) {
        const ModelTraits& t = Traits(c.model);
        EXPECT_EQ(t.model, c.model);
        EXPECT_EQ(t.pc_id, c.pc_id) << t.name;
        EXPECT_EQ(t.calc_id, c.calc_id) << t.name;
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.signature, c.signature) << t.name;
        EXPECT_EQ(t.extension, c.extension) << t.name;
        EXPECT_EQ(t.screen_width, c.width) << t.name;
        EXPECT_EQ(t.screen_height, c.height) << t.name;
        EXPECT_EQ(t.backup_image, c.model == CalcModel::Ti92) << t.name;
        // The setting word and the option word of a row must both lead back to that row's model.
        EXPECT_EQ(ModelSettingNamed(t.setting), ModelSetting{c.model});
        EXPECT_EQ(ModelSettingNamed(t.option), ModelSetting{c.model});
    }
    EXPECT_EQ(ShortName(CalcModel::Ti89Titanium), "89Ti");
}

TEST(CalcModelTest, SettingWordsAndWordsThatNameNoModel) {
    EXPECT_EQ(ModelSettingNamed("AUTO"), ModelSetting{});
    EXPECT_EQ(ModelSettingNamed("auto"), ModelSetting{});
    // Near misses must not match: a hyphen, a plus sign, a bare prefix, a letter too many, and the
    // letter O in place of the zeros of V200.
    for (const char* word : {"", "TI-89", "TI92+", "ti", "TI89TI", "V2OO"}) {
        EXPECT_FALSE(ModelSettingNamed(word)) << word;
    }
    EXPECT_EQ(ModelSettingWords(), "AUTO|TI92|TI92PLUS|V200|TI89|TI89T");
    EXPECT_EQ(ModelWords(), "TI92|TI92PLUS|V200|TI89|TI89T");
}

TEST(CalcModelTest, TheAnswersMachineIdNamesTheFamilyAndTheHardwareIdTheModel) {
    EXPECT_EQ(ModelAnsweringAs(0x89), CalcModel::Ti92);
    // 88h stands in the rows of both the TI-92 Plus and the V200; this look-up gives the Plus, and
    // hardware id 8 below tells the V200 apart.
    EXPECT_EQ(ModelAnsweringAs(0x88), CalcModel::Ti92Plus);
    EXPECT_EQ(ModelAnsweringAs(0x98), CalcModel::Ti89);
    EXPECT_FALSE(ModelAnsweringAs(0x82));
    // 09h is the TI-92's pc_id, not its calc_id, so it names no answering machine.
    EXPECT_FALSE(ModelAnsweringAs(0x09));
    EXPECT_EQ(ModelWithHardwareId(1), CalcModel::Ti92Plus);
    EXPECT_EQ(ModelWithHardwareId(3), CalcModel::Ti89);
    EXPECT_EQ(ModelWithHardwareId(8), CalcModel::V200);
    EXPECT_EQ(ModelWithHardwareId(9), CalcModel::Ti89Titanium);
    EXPECT_FALSE(ModelWithHardwareId(0));
    EXPECT_TRUE(SameLinkFamily(CalcModel::Ti89, CalcModel::Ti89Titanium));
    EXPECT_FALSE(SameLinkFamily(CalcModel::Ti92, CalcModel::Ti92Plus));
    EXPECT_EQ(ModelMismatchText(CalcModel::Ti89, CalcModel::Ti92, "CALC_MODEL in kelmo!.ini"),
              "TI-89 found, TI-92 set: CALC_MODEL in kelmo!.ini");
}

}  // namespace
}  // namespace kelmo
