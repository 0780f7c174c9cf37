#include "browser/file_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/file_list.h"
#include "devices/mouse.h"
#include "devices/timer.h"
#include "tests/rig/rig.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The start of a calculator file: signature, version, folder "main", the comment.
std::string Ti92Header(std::string_view comment, char major = 1, char minor = 0) {
    std::string bytes = "**TI92**";
    bytes += major;
    bytes += minor;
    bytes += std::string("main\0\0\0\0", 8);
    std::string field(comment);
    field.resize(40, '\0');
    return bytes + field + std::string(30, 'x');
}

// List rows of the dialog: entry n of the first page is on row 4 + n.
constexpr int kListColumn = 23;
constexpr int RowOf(int entry) { return 4 + entry; }

// The dialog on a background, in a folder of its own whose name keeps the path line the same on
// every run; the free space is fixed.
class BrowserTest : public ::testing::Test {
protected:
    BrowserTest() {
        InstallTimer(ui);
        ResetMouse(ui);
        ClearScreen(ui, attr::kBackground);
        ui.host.disk.SetHomeDirectory(top.path().string());
        ui.host.disk.FixFreeSpace(123'456'789);
        state.current_path = ui.host.disk.CurrentDirectory();
    }
    static std::string MakeFolder(const test::TempDir& dir) {
        const fs::path folder = dir.path() / "calculator-files";
        fs::create_directory(folder);
        return folder.string();
    }
    fs::path Here() const { return fs::path(folder); }
    void Touch(const std::string& name, const std::string& content = "x") {
        std::ofstream(Here() / name, std::ios::binary) << content;
    }
    void Folder(const std::string& name) { fs::create_directories(Here() / name); }
    // A folder with a subfolder, a calculator file and a text file.
    void Sample() {
        Folder("sub");
        Touch("notes.txt", "plain text");
        Touch("prog.92p", Ti92Header("a program"));
    }
    BrowseResult Browse(BrowseMode mode = BrowseMode::kLoadArchive) {
        return BrowseFiles(ui, state, mode);
    }
    // Opens the dialog and returns once the script is spent; the screen shows the dialog then.
    void OpenUntilWaiting(BrowseMode mode = BrowseMode::kLoadArchive) {
        EXPECT_THROW(Browse(mode), ScriptExhausted);
    }
    std::string Row(int row, int column, int width) {
        return test::RowText(ui.host.text, row, column, width);
    }
    std::string ProbeLine() { return TrimRight(Row(20, 20, 40)); }
    std::string CommentLine() { return TrimRight(Row(21, 20, 40)); }
    std::string ListRow(int entry) { return Row(RowOf(entry), 22, 21); }
    static std::string TrimRight(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    test::TempDir top;
    std::string folder = MakeFolder(top);
    test::TestProgram rig{folder};
    UiContext& ui = rig.program;
    BrowserState state;
};

TEST_F(BrowserTest, GoldenScreenOfEachMode) {
    Sample();
    const struct {
        BrowseMode mode;
        const char* golden;
    } cases[] = {{BrowseMode::kLoadArchive, "browser_load"},
                 {BrowseMode::kSaveArchive, "browser_save"},
                 {BrowseMode::kSaveBitmap, "browser_bitmap"}};
    for (const auto& c : cases) {
        rig.Wait(100).Click(kListColumn, RowOf(3));  // prog.92p, probed
        OpenUntilWaiting(c.mode);
        test::ExpectScreen(ui.host.text, c.golden);
        CloseWindow(ui);
    }
}

TEST_F(BrowserTest, ExitAndEscReturnNothingAndTheHeapAgrees) {
    Sample();
    for (const char* how : {"x", "esc", "click"}) {
        const std::string h = how;
        rig.Click(kListColumn, RowOf(3));
        if (h == "x") rig.Keys("x");
        if (h == "esc") rig.Key(test::kEsc);
        if (h == "click") rig.Wait(100).Click(52, 17);
        const BrowseResult r = Browse(BrowseMode::kSaveArchive);
        EXPECT_EQ(r.code, 0) << how;
        EXPECT_EQ(r.name, "") << how;
        EXPECT_EQ(ui.devices.heap.malloc_total, ui.devices.heap.mfree_total) << how;
        EXPECT_EQ(ui.screen.level, 0) << how;
    }
}

// Rows with the sample: 1 "..", 2 sub, 3 prog.92p (or notes.txt and prog.92p with "*.*"),
// then the places "/" and "~".
TEST_F(BrowserTest, WhatEachChoosingCommandReturnsForWhatIsSelected) {
    Sample();
    constexpr int kIgnored = -1;
    const struct Case {
        BrowseMode mode;
        const char* mask;
        int entry;  // 0: nothing selected
        const char* key;
        int code;
        const char* name;
    } cases[] = {
        {BrowseMode::kLoadArchive, "*.92?", 3, "l", 1, "prog.92p"},
        {BrowseMode::kLoadArchive, "*.92?", 3, "m", 2, "prog.92p"},
        {BrowseMode::kLoadArchive, "*.92?", 3, "t", 8, "prog.92p"},
        {BrowseMode::kLoadArchive, "*.*", 3, "t", 8, "notes.txt"},
        {BrowseMode::kLoadArchive, "*.*", 3, "l", kIgnored, ""},
        {BrowseMode::kLoadArchive, "*.*", 3, "m", kIgnored, ""},
        {BrowseMode::kLoadArchive, "*.92?", 2, "l", kIgnored, ""},
        {BrowseMode::kLoadArchive, "*.92?", 2, "t", kIgnored, ""},
        {BrowseMode::kLoadArchive, "*.92?", 0, "l", kIgnored, ""},
        {BrowseMode::kLoadArchive, "*.92?", 0, "t", kIgnored, ""},
        {BrowseMode::kLoadArchive, "*.92?", 1, "l", kIgnored, ""},  // ".." cannot be selected
        {BrowseMode::kSaveArchive, "*.92?", 2, "g", 1, "sub"},
        {BrowseMode::kSaveArchive, "*.92?", 4, "s", 2, "/"},
        {BrowseMode::kSaveArchive, "*.92?", 0, "g", 1, ""},
        {BrowseMode::kSaveArchive, "*.92?", 2, "b", 3, ""},
        {BrowseMode::kSaveArchive, "*.92?", 3, "b", 3, "prog.92p"},
        {BrowseMode::kSaveArchive, "*.92?", 3, "l", kIgnored, ""},
        {BrowseMode::kSaveBitmap, "*.92?", 2, "s", 1, "sub"},
        {BrowseMode::kSaveBitmap, "*.92?", 5, "s", 1, "~"},
        {BrowseMode::kSaveBitmap, "*.92?", 3, "b", kIgnored, ""},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.mask) + " entry " + std::to_string(c.entry) + " key " + c.key;
        state.file_mask = c.mask;
        rig.Wait(100);  // no double click with the last case's click
        if (c.entry != 0) rig.Click(kListColumn, RowOf(c.entry));
        rig.Keys(c.key);
        if (c.code == kIgnored) {
            OpenUntilWaiting(c.mode);
            EXPECT_EQ(ui.screen.level, 1) << what;
            CloseWindow(ui);
        } else {
            const BrowseResult r = Browse(c.mode);
            EXPECT_EQ(r.code, c.code) << what;
            EXPECT_EQ(r.name, c.name) << what;
        }
        EXPECT_EQ(ui.host.disk.CurrentDirectory(), folder) << what;
    }
}

TEST_F(BrowserTest, DoubleClickGoesIntoAFolderAndBackByItsParentEntry) {
    Sample();
    Touch("sub/inner.92p", Ti92Header("inner"));
    rig.Click(kListColumn, RowOf(2)).Wait(10).Click(kListColumn, RowOf(2));
    OpenUntilWaiting();
    EXPECT_EQ(ui.host.disk.CurrentDirectory(), folder + "/sub");
    EXPECT_EQ(state.current_path, folder + "/sub");
    EXPECT_EQ(ListRow(1), ".."s + std::string(14, ' ') + "(DIR)");
    EXPECT_EQ(ListRow(2), "inner.92p    " + std::string(6, ' ') + "88");
    CloseWindow(ui);

    rig.Wait(100).Click(kListColumn, RowOf(1)).Wait(10).Click(kListColumn, RowOf(1));
    rig.Wait(100).Keys("x");
    EXPECT_EQ(Browse().code, 0);
    EXPECT_EQ(ui.host.disk.CurrentDirectory(), folder);
    EXPECT_EQ(state.current_path, folder);
}

}  // namespace
}  // namespace kelmo
