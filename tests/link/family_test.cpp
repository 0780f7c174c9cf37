// The link with each model of the TI-92's family on the virtual calculator playing it: the
// model found or refused, the directory folder by folder, get and send to RAM and archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/demo_memory.h"
#include "link/directory.h"
#include "link/packet.h"
#include "link/variable.h"
#include "tests/calc/calc_link.h"

namespace kelmo {
namespace {

using calc::test::CalcLink;

// The plain TI-92 is left out because it sends its whole directory in one listing, while the tests
// using this array count one exchange for each folder and check archive attributes.
constexpr CalcModel kFamily[] = {CalcModel::Ti92Plus, CalcModel::V200, CalcModel::Ti89,
                                 CalcModel::Ti89Titanium};

std::string Name(CalcModel model) {
    return std::string(Traits(model).name);
}

// Covers the detection that ReadyCheck does by itself: the model found is remembered in the cable,
// so the version is asked for the first time only, and choosing another port drops it.
TEST(FamilyLinkTest, AutoTakesEachModelFromItsAnswerAndAsksOnlyOncePerPort) {
    for (const CalcModel model : kAllModels) {
        CalcLink l(calc::DemoMemory(model), {}, model);
        std::vector<std::string> trace;
        l.calc().SetTrace([&](const std::string& line) { trace.push_back(line); });
        ASSERT_TRUE(ReadyCheck(l.link())) << Name(model);
        EXPECT_EQ(l.cable.found_model, model) << Name(model);
        // A TI-92 is known from its answer to the ready check alone; the other models need a
        // second exchange, which asks for the version.
        const uint64_t asked = model == CalcModel::Ti92 ? 1 : 2;  // the ready check, the version
        EXPECT_EQ(l.calc().exchanges(), asked) << Name(model);
        ASSERT_TRUE(ReadyCheck(l.link()));
        // Exactly one exchange more: the second ready check uses the remembered model and does not
        // ask for the version again.
        EXPECT_EQ(l.calc().exchanges(), asked + 1) << Name(model);
        // The first RDY asks as the TI-92's PC, the second as the model's.
        char second_rdy[16];
        std::snprintf(second_rdy, sizeof second_rdy, "PC> %02X RDY", Traits(model).pc_id);
        EXPECT_EQ(trace.front().substr(0, 10), "PC> 09 RDY");
        // Searched from the end because the version exchange comes after the first RDY, so the
        // last RDY in the trace is the one from the second check.
        const auto found = std::find_if(trace.rbegin(), trace.rend(), [](const std::string& t) {
            return t.find("RDY") != std::string::npos;
        });
        EXPECT_EQ(found->substr(0, 10), second_rdy) << Name(model);

        SelectPort(l.machine, l.cable, kFirstParallelPort + 1);
        EXPECT_FALSE(l.cable.found_model) << "another port forgets the model";
    }
}

TEST(FamilyLinkTest, AnotherModelThanTheOneSetIsNamedWithIt) {
    struct Case {
        CalcModel set, plugged;
        // Empty when the model set and the model plugged in agree, in which case the search must
        // succeed.
        std::string message;
    };
    const Case cases[] = {
        {CalcModel::Ti92, CalcModel::Ti89, "TI-89 found, TI-92 set: CALC_MODEL in kelmo!.ini"},
        {CalcModel::Ti89, CalcModel::Ti89Titanium,
         "TI-89 Titanium found, TI-89 set: CALC_MODEL in kelmo!.ini"},
        {CalcModel::V200, CalcModel::Ti92Plus,
         "TI-92 Plus found, Voyage 200 set: CALC_MODEL in kelmo!.ini"},
        {CalcModel::Ti89, CalcModel::Ti89, ""},
    };
    for (const Case& c : cases) {
        CalcLink l(calc::DemoMemory(c.plugged), {}, c.plugged);
        l.machine.config.calc_model = {c.set};
        EXPECT_EQ(SearchCalculator(l.link()), c.message.empty()) << c.message;
        if (!c.message.empty()) {
            EXPECT_EQ(l.error(), link_error::kWrongModel);
            // LinkFailureText gets the general "not found" text as a fallback, but for a wrong
            // model it must return the text naming both models.
            EXPECT_EQ(LinkFailureText(l.link(), CalculatorNotFoundText(l.link())), c.message);
        }
    }
}

// The reverse of the first case above: a TI-89 answers the TI-92's PC and can be named, but a
// TI-92 stays silent towards the TI-89's. With no answer there is no model to report, so the
// fallback text is shown.
TEST(FamilyLinkTest, ATi92DoesNotAnswerThePcOfAnotherModel) {
    CalcLink l(calc::DemoMemory(), {}, CalcModel::Ti92);
    l.machine.config.calc_model = {CalcModel::Ti89};
    EXPECT_FALSE(SearchCalculator(l.link()));
    EXPECT_EQ(LinkFailureText(l.link(), CalculatorNotFoundText(l.link())),
              "TI-89 not found / not ready");
}

// Builds the listing a calculator with this memory should give, in order: each folder, then its
// variables, and the applications right behind main's variables. ReadCalcDirectory has to match it
// entry by entry.
std::vector<DirectoryEntry> Expected(const calc::CalcMemory& memory) {
    std::vector<DirectoryEntry> entries;
    const auto entry = [](const calc::CalcVariable& v) {
        return DirectoryEntry{MakeVarName(v.name), v.type, static_cast<int32_t>(v.Size()),
                              v.attribute};
    };
    for (const calc::CalcFolder& f : memory.folders) {
        // On the cable a folder's size is its number of variables, without the ".." slot that the
        // panel's list adds and without main's applications.
        entries.push_back({MakeVarName(f.name), var_type::kFolder,
                           static_cast<int32_t>(f.variables.size()), 0});
        for (const calc::CalcVariable& v : f.variables) entries.push_back(entry(v));
        if (f.name != calc::kMainFolder) continue;
        for (const calc::CalcVariable& app : memory.applications) {
            // An application's size is taken from its data directly, not through Size() as for a
            // variable.
            entries.push_back({MakeVarName(app.name), app.type,
                               static_cast<int32_t>(app.data.size()), app.attribute});
        }
    }
    return entries;
}

// Order counts, and since std::equal gets both end iterators, lists of different lengths compare
// as unequal instead of being read past the end.
bool SameEntries(const std::vector<DirectoryEntry>& a, const std::vector<DirectoryEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.type == y.type && x.size == y.size &&
               x.attribute == y.attribute;
    });
}

TEST(FamilyLinkTest, TheDirectoryFolderByFolderWithAttributesAndApplications) {
    for (const CalcModel model : kFamily) {
        const calc::CalcMemory memory = calc::DemoMemory(model);
        CalcLink l(memory, {}, model);
        const auto entries = ReadCalcDirectory(l.link());
        ASSERT_EQ(l.error(), link_error::kNone) << Name(model);
        EXPECT_TRUE(SameEntries(entries, Expected(memory))) << Name(model);
        // One listing exchange for the folders and one for each folder's contents.
        EXPECT_EQ(l.calc().exchanges(), 2 + 1 + memory.folders.size()) << Name(model);
        // Compares for equality with kArchived, so an entry with another attribute is not counted.
        const auto archived = std::count_if(entries.begin(), entries.end(), [](const auto& e) {
            return e.attribute == var_attribute::kArchived;
        });
        EXPECT_EQ(archived, 5) << "three variables and two applications";
    }
}

TEST(FamilyLinkTest, GetAndSendToRamAndToTheArchive) {
    for (const CalcModel model : kFamily) {
        CalcLink l(calc::DemoMemory(model), {}, model);
        CountedBlock data;
        // The size in the request is 0, since the caller does not know it yet; the data that comes
        // back decides the length of the block.
        ASSERT_TRUE(GetVariableData(l.link(), {0, var_type::kProgram, "games\\tetris"}, data));
        const auto* tetris = calc::FindVariable(l.calc().memory(), {"games", "tetris"});
        EXPECT_EQ(std::vector<uint8_t>(data.bytes().begin(), data.bytes().end()), tetris->data);

        // Copied because tetris points into the calculator's memory, and storing the variables
        // sent below may move what it points at.
        const std::vector<uint8_t> program = tetris->data;
        // The header's size leaves out four bytes of the block that is sent, so a block of 104
        // bytes would be announced as 100.
        const VarHeader header{static_cast<uint32_t>(program.size() - 4), var_type::kProgram, ""};
        for (const bool archive : {false, true}) {
            // The target is read from the configuration, not passed to the call, so it has to be
            // set before each send.
            l.machine.config.send_to_archive = archive;
            VarHeader named = header;
            // Two different names, so the second send creates a variable of its own and its
            // attribute cannot come from the first one.
            named.name = archive ? "main\\inflash" : "main\\inram";
            ASSERT_TRUE(SendVariableData(l.link(), named, program)) << Name(model);
            const auto* stored = calc::FindVariable(l.calc().memory(),
                                                    {"main", archive ? "inflash" : "inram"});
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->data, program);
            EXPECT_EQ(stored->type, var_type::kProgram);
            EXPECT_EQ(stored->attribute,
                      archive ? var_attribute::kArchived : var_attribute::kNone);
        }
    }
}

}  // namespace
}  // namespace kelmo
