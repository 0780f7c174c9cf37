// Names from the calculator that hold control bytes, escape sequences, bytes 7Fh to FFh, "/",
// "." and "..": through the directory, a get, a save of one file per variable and a load back,
// they stay the calculator's characters, cells of the page that the writer draws through the
// code page, and as file names they stay plain names of the folder the program works in.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/calc_directory.h"
#include "archive/load.h"
#include "archive/save.h"
#include "archive/transfer.h"
#include "formats/ti_chars.h"
#include "lists/panel.h"
#include "lists/var_list.h"
#include "platform/cp437.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/calc_rig.h"
#include "ui/text.h"

namespace kelmo {
namespace {

const std::vector<std::string> kHostileNames = {
    "\x1b[2J", "\x1b]0;X\a", "a\rb\nc",       "\x7f\x80\x9b\xff", "/etc",
    ".",       "..",         "\xe2\x80\xaex", "\b\b\bz"};

calc::CalcMemory HostileMemory() {
    calc::CalcMemory memory;
    for (size_t i = 0; i < kHostileNames.size(); ++i) {
        memory.folders[0].variables.push_back(
            {kHostileNames[i], var_type::kString, {0, 0, 0, 3, static_cast<uint8_t>(i), 0, 0x2D}});
    }
    return memory;
}

std::set<std::string> NamesIn(const VarList& list, int folder) {
    std::set<std::string> names;
    for (int slot = 1; slot <= SlotCount(list, folder); ++slot) {
        const VarEntry* e = EntryAt(list, folder, slot);
        if (e->type != var_type::kParent) names.insert(TrimRight(NameText(e->name)));
    }
    return names;
}

void SelectAll(Program& p, VarList& list) {
    list.folder = 1;
    list.firstVisible = 1;
    for (int slot = 1; slot <= SlotCount(list, 1); ++slot) {
        VarEntry* e = EntryAt(list, 1, slot);
        e->selected = e->type != var_type::kParent;
    }
    DrawPanel(p, list, PanelPart::WithStatus);
}

// A cell shows the calculator's character of that code: its own glyph, or the picture of a
// control code.
bool PageShows(const TextPage& page, uint8_t code) {
    const TiGlyph glyph = TiGlyphOf(code);
    const char32_t shown = TiIsControl(code) ? 0x2400 + glyph.base : glyph.base;
    for (const auto& cell : page.cells) {
        if (CellGlyph(cell) == shown && cell.mark == glyph.mark) return true;
    }
    return false;
}

TEST(HostileNames, StayCharactersThroughDirectoryGetSaveAndLoad) {
    test::CalcRig rig(HostileMemory());
    Program& p = rig.program;
    p.config.joke_range = 0;
    // Whatever asks the user is answered at once.
    rig.rig.frontend.SetUserWaitWatch([&] {
        rig.rig.frontend.Schedule({rig.rig.clock.Now() + 10'000'000, test::kEnter});
    });
    DrawMainScreen(p);
    const std::set<std::string> all(kHostileNames.begin(), kHostileNames.end());

    DirectoryCommand(p);
    ASSERT_TRUE(p.calc_dir_valid);
    EXPECT_EQ(NamesIn(p.calc, 1), all);
    SelectAll(p, p.calc);
    for (const int byte : {0x1B, 0x07, 0x0D, 0x0A, 0x08, 0x7F, 0x9B, 0xFF}) {
        EXPECT_TRUE(PageShows(p.host.text, static_cast<uint8_t>(byte)))
            << byte << ": a cell of the calculator's own";
    }

    TransferToArchive(p);
    ASSERT_GE(FolderCount(p.archive), 1);
    EXPECT_EQ(NamesIn(p.archive, 1), all);

    SelectAll(p, p.archive);
    SaveChosenWay(p, save_choice::kSeparate, "");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(rig.rig.own_dir->path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.is_regular_file()) << name;
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_NE(name.substr(0, 4), "..92") << name;
        for (const char c : name) EXPECT_GE(static_cast<uint8_t>(c), 0x20) << name;
        files.push_back(name);
    }
    EXPECT_EQ(files.size(), kHostileNames.size()) << "one file each, all in the folder";

    FreeListData(p.archive);
    FreeListRecords(p.archive);
    InitArchiveList(p);
    for (const std::string& file : files) LoadChosenFile(p, load_choice::kMerge, file);
    ASSERT_GE(FolderCount(p.archive), 1);
    EXPECT_EQ(NamesIn(p.archive, 1), all) << "the names come back as the calculator wrote them";

    FreeListRecords(p.calc);
    FreeListData(p.archive);
    FreeListRecords(p.archive);
    EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total);
}

}  // namespace
}  // namespace kelmo
