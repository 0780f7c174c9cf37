// The calculator's characters through the full-screen program: the directory shows the names
// as libticonv reads their codes, a get keeps the codes, a save names each file in UTF-8, a load
// gives the archive the title of a UTF-8 file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "archive/calc_directory.h"
#include "archive/load.h"
#include "archive/save.h"
#include "archive/transfer.h"
#include "lists/panel.h"
#include "lists/var_list.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/calc_rig.h"
#include "tests/rig/ticonv_judge.h"
#include "ui/text.h"

namespace kelmo {
namespace {

// é ü ß π θ Σ α → ≠, and codes of 80h to FFh.
const std::vector<std::string> kNames = {
    "caf\xE9",        "gr\xFC\xDF" "e", "\x8C\x88\x8E\x80", "a\x16" "b", "x\x9Dy",
    "\x81\x9F\xA0\xB5", "\xC0\xD7\xF7\xFF",
};

// The variables differ only in name, and all lie in the first folder, so a name that goes wrong
// cannot be hidden by its content.
calc::CalcMemory Memory() {
    calc::CalcMemory memory;
    for (const std::string& name : kNames) {
        memory.folders[0].variables.push_back({name, var_type::kString, {0, 0, 0, 3, 1, 0, 0x2D}});
    }
    return memory;
}

std::set<std::string> Expected(auto convert) {
    std::set<std::string> out;
    for (const std::string& name : kNames) out.insert(convert(name));
    return out;
}

// Reads the names off the screen, not from the list, so the list must have been drawn. The row at
// topRow is passed over because slot 1, "..", stands there.
std::set<std::string> PanelNames(const Program& p, const VarList& list) {
    std::set<std::string> names;
    for (int row = list.topRow + 1; row <= list.bottomRow; ++row) {
        std::string cells = test::RowText(p.host.text, row, list.listColumn, 8);
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is
        // erased and the row is skipped.
        cells.erase(cells.find_last_not_of(' ') + 1);
        if (!cells.empty()) names.insert(cells);
    }
    return names;
}

// Variables start at slot 2, after "..". The panel is drawn again because PanelNames reads only
// what is on the screen.
void SelectAll(Program& p, VarList& list) {
    list.folder = 1;
    list.firstVisible = 1;
    for (int slot = 2; slot <= SlotCount(list, 1); ++slot) EntryAt(list, 1, slot)->selected = true;
    DrawPanel(p, list, PanelPart::WithStatus);
}

TEST(CalcChars, DirectoryGetSaveAndLoadKeepTheCalculatorsCharacters) {
    test::CalcRig rig(Memory());
    Program& p = rig.program;
    p.config.joke_range = 0;
    // Each time the program waits for the user, an Enter is scheduled a little later, so messages
    // close without a script.
    rig.rig.frontend.SetUserWaitWatch([&] {
        rig.rig.frontend.Schedule({rig.rig.clock.Now() + 10'000'000, test::kEnter});
    });
    DrawMainScreen(p);
    DirectoryCommand(p);
    ASSERT_TRUE(p.calc_dir_valid);
    SelectAll(p, p.calc);
    EXPECT_EQ(PanelNames(p, p.calc), Expected(test::JudgeUtf8Of));

    // Takes what SelectAll marked in the calculator's list.
    TransferToArchive(p);
    SelectAll(p, p.archive);
    EXPECT_EQ(PanelNames(p, p.archive), Expected(test::JudgeUtf8Of));
    std::set<std::string> codes;
    for (int slot = 2; slot <= SlotCount(p.archive, 1); ++slot) {
        codes.insert(TrimRight(NameText(EntryAt(p.archive, 1, slot)->name)));
    }
    EXPECT_EQ(codes, std::set<std::string>(kNames.begin(), kNames.end())) << "the codes as fetched";

    SaveChosenWay(p, save_choice::kSeparate, "");
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(rig.rig.own_dir->path())) {
        files.insert(entry.path().filename().string());
    }
    // Comparing whole sets also shows that no other file was left in the folder.
    EXPECT_EQ(files, Expected([](const std::string& n) { return test::JudgeUtf8Of(n) + ".92s"; }));

    std::filesystem::rename(rig.rig.own_dir->path() / "café.92s",
                            rig.rig.own_dir->path() / "Überlange.92s");
    LoadChosenFile(p, load_choice::kLoad, "Überlange.92s");
    // The capital is lowered and stored as the single code FCh. The literal is split because "b"
    // and "e" would otherwise be read as further hex digits.
    EXPECT_EQ(p.archive.title, "\xFC" "berlange");
    EXPECT_EQ(test::RowText(p.host.text, 0, 1, 24), "  überlange:\\MAIN       ");
    // The directory holds records without data. For the archive the data goes first, as it is
    // reached through the records.
    FreeListRecords(p.calc);
    FreeListData(p.archive);
    FreeListRecords(p.archive);
}

}  // namespace
}  // namespace kelmo
