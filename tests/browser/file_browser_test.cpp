/*
 * Drives the file dialog with scripted keys, clicks and waits over real files in a temporary
 * folder, then checks what it draws, returns and leaves on disk. A test queues its input on the
 * rig first and opens the dialog afterwards. Either a command ends the dialog and gives a
 * BrowseResult, or the script runs dry and an exception leaves the window open for inspection, to
 * be closed by the test. The BrowserState outlives each opening and carries the path, the mask and
 * the list position to the next one. Some tests bypass the dialog loop and call the scan, the
 * probe or the text formatting directly.
 */
#include "browser/file_browser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "browser/file_list.h"
#include "formats/ti_file.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "tests/rig/rig.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The start of a calculator file: signature, version, folder "main", the comment.
std::string Ti92Header(std::string_view comment, char major = 1, char minor = 0) {
    // The parts add up to 8 + 2 + 8 + 40 + 30 = 88 bytes, the size that the list rows show for
    // such files. The comment starts at byte 18.
    std::string bytes = "**TI92**";
    bytes += major;
    bytes += minor;
    // The explicit length keeps the four zeros, which a plain literal would end at.
    bytes += std::string("main\0\0\0\0", 8);
    std::string field(comment);
    // Pads a short comment with zeros and cuts a long one, so the field is 40 bytes wide either
    // way.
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
    // The home folder is the parent of the dialog's own folder, so "~" leads one level up from it.
    // The path in the state has to be set here because the dialog opens at that path.
    BrowserTest() {
        InstallTimer(ui);
        ResetMouse(ui);
        ClearScreen(ui, attr::kBackground);
        HideCursor(ui);
        ui.host.disk.SetHomeDirectory(top.path().string());
        ui.host.disk.FixFreeSpace(123'456'789);
        state.current_path = ui.host.disk.CurrentDirectory();
    }
    // Static, since it runs while the fixture's members are still being initialized and may use
    // nothing but its argument.
    static std::string MakeFolder(const test::TempDir& dir) {
        const fs::path folder = dir.path() / "calculator-files";
        fs::create_directory(folder);
        return folder.string();
    }
    fs::path Here() const { return fs::path(folder); }
    // An existing file is emptied first, so a second call replaces the content. The name may lead
    // into a subfolder, which must already exist.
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
        // The exception skips the dialog's normal end, so its window stays open. Call CloseWindow
        // before opening the dialog again, or the window levels pile up.
        EXPECT_THROW(Browse(mode), ScriptExhausted);
    }
    std::string Row(int row, int column, int width) {
        return test::RowText(ui.host.text, row, column, width);
    }
    // The code page 437 characters of `width` cells from (column, row).
    std::string Cells(int row, int column, int width) {
        std::string cells;
        for (int x = column; x < column + width; ++x) cells += static_cast<char>(ui.host.text.At(x, row).ch);
        return cells;
    }
    std::string ProbeLine() { return TrimRight(Row(20, 20, 40)); }
    std::string CommentLine() { return TrimRight(Row(21, 20, 40)); }
    // A row is 21 cells wide: 12 for the name, one blank, and 8 for the size or a word such as
    // "(DIR)", set to the right.
    std::string ListRow(int entry) { return Row(RowOf(entry), 22, 21); }
    static std::string TrimRight(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // Files f000, f001, ... up to n - 1, each name followed by the suffix.
    void Files(int n, const std::string& suffix = "") {
        for (int i = 0; i < n; ++i) {
            // Padding to three digits makes the sorted order the numeric one up to f999. The min
            // keeps the unsigned subtraction from wrapping if a number has more than three digits.
            const std::string number = std::to_string(i);
            Touch("f" + std::string(3 - std::min<size_t>(3, number.size()), '0') + number + suffix);
        }
    }
    // Whether the list row of an entry is drawn as the selection.
    bool RowSelected(int entry) { return ui.host.text.At(25, RowOf(entry)).attr >> 4 == 4; }
    // The rows of the scroll bar's track that carry the thumb.
    std::vector<int> ThumbRows() {
        std::vector<int> rows;
        // The track has ten rows, between the arrows on rows 5 and 16; 0xDB is the full block of
        // code page 437.
        for (int row = 6; row <= 15; ++row) {
            if (ui.host.text.At(20, row).ch == 0xDB) rows.push_back(row);
        }
        return rows;
    }
    bool Exists(const std::string& name) const { return fs::exists(Here() / name); }

    // The order of these members matters: the folder is made inside `top`, the program starts in
    // that folder, and `ui` refers to the program.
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
        // The pause keeps this click from pairing with the previous mode's click on the same row
        // as a double click.
        rig.Wait(100).Click(kListColumn, RowOf(3));  // prog.92p, probed
        OpenUntilWaiting(c.mode);
        test::ExpectScreen(ui.host.text, c.golden);
        CloseWindow(ui);
    }
}

// A file is selected before each way out, so the empty name shows that leaving discards the
// selection. Equal heap totals and window level 0 show that the entries and the window are gone
// too.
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
    // Not a result code: it marks the cases where the key must have no effect and the dialog stays
    // open.
    constexpr int kIgnored = -1;
    // Codes depend on the mode as well as the key: "s" gives 2 when saving an archive but 1 when
    // saving a bitmap. Load and "m" want a calculator file, "t" takes a text file too, and none of
    // the three takes a folder. "b" returns 3 with or without a file, but with the folder "sub"
    // selected its name stays empty.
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
        // An ignored key leaves the loop waiting for more input, so the script runs dry with the
        // window at level 1.
        if (c.code == kIgnored) {
            OpenUntilWaiting(c.mode);
            EXPECT_EQ(ui.screen.level, 1) << what;
            CloseWindow(ui);
        } else {
            const BrowseResult r = Browse(c.mode);
            EXPECT_EQ(r.code, c.code) << what;
            EXPECT_EQ(r.name, c.name) << what;
        }
        // Choosing a folder or a place only returns its name; the dialog must not have moved into
        // it.
        EXPECT_EQ(ui.host.disk.CurrentDirectory(), folder) << what;
    }
}

TEST_F(BrowserTest, DoubleClickGoesIntoAFolderAndBackByItsParentEntry) {
    Sample();
    Touch("sub/inner.92p", Ti92Header("inner"));
    // Two clicks 10 ticks apart on one row make a double click; after a pause of 100 ticks the
    // next click counts as a single one.
    rig.Click(kListColumn, RowOf(2)).Wait(10).Click(kListColumn, RowOf(2));
    OpenUntilWaiting();
    EXPECT_EQ(ui.host.disk.CurrentDirectory(), folder + "/sub");
    EXPECT_EQ(state.current_path, folder + "/sub");
    EXPECT_EQ(ListRow(1), ".."s + std::string(14, ' ') + "(DIR)");
    EXPECT_EQ(ListRow(2), "inner.92p    " + std::string(6, ' ') + "88");
    CloseWindow(ui);

    // The dialog opens in "sub" again, as the state kept that path, so the double click on ".."
    // leads back to the first folder.
    rig.Wait(100).Click(kListColumn, RowOf(1)).Wait(10).Click(kListColumn, RowOf(1));
    rig.Wait(100).Keys("x");
    EXPECT_EQ(Browse().code, 0);
    EXPECT_EQ(ui.host.disk.CurrentDirectory(), folder);
    EXPECT_EQ(state.current_path, folder);
}

TEST_F(BrowserTest, ParentEntryComesFirstAndCannotBeSelected) {
    // Folders and files are made in reverse order, so the expected rows show sorting within both
    // groups and not the order of creation.
    Folder("b-folder");
    Folder("a-folder");
    Touch("z.92p");
    Touch("a.92p");
    rig.Click(kListColumn, RowOf(1));
    OpenUntilWaiting();
    const char* want[] = {"..", "a-folder", "b-folder", "a.92p", "z.92p", "/", "~"};
    for (int entry = 1; entry <= 7; ++entry) {
        // The wanted name is padded to the full 12 cells, so a longer name with the same beginning
        // would not pass.
        EXPECT_EQ(ListRow(entry).substr(0, 12), (want[entry - 1] + std::string(12, ' ')).substr(0, 12));
    }
    EXPECT_FALSE(RowSelected(1));
    EXPECT_EQ(ProbeLine(), "");
}

TEST_F(BrowserTest, TheRootHasNoParentEntry) {
    state.current_path = "/";
    OpenUntilWaiting();
    // What else the root holds depends on the machine, so only the absence of ".." is checked.
    EXPECT_NE(ListRow(1).substr(0, 2), "..");
    EXPECT_EQ(Row(3, 20, 23), "/*.92?" + std::string(17, ' '));
    CloseWindow(ui);
    EXPECT_EQ(ui.host.disk.CurrentDirectory(), "/");
}

// Hidden folders (and any folder with more than the folder attribute) are not folders here;
// one that matches the mask is listed as a file.
TEST_F(BrowserTest, AHiddenFolderIsListedAsAFileWhenItMatches) {
    Folder(".config");
    Folder("plain");
    state.file_mask = "*.*";
    OpenUntilWaiting();
    // "plain" is listed although "*.*" asks for a dot: the mask does not apply to folders.
    // ".config" comes after it, among the files, with size 0.
    EXPECT_EQ(ListRow(2), "plain           (DIR)");
    EXPECT_EQ(ListRow(3), ".config" + std::string(13, ' ') + "0");
    EXPECT_EQ(ui.host.text.At(22, RowOf(3)).attr, 0x1F) << "in a file's colours";
}

TEST_F(BrowserTest, PathLineFitsItsTwentyThreeCells) {
    // Path, slash and mask together may fill 23 cells. One character more and the line becomes a
    // left arrow, 0x1B, and the last 22 characters, which keeps the mask in sight. Lengths count
    // characters after conversion to code page 437, where the a with two dots is the single byte
    // 0x84.
    const struct {
        const char* path;
        const char* mask;
        const char* shown;
    } cases[] = {
        {"/", "*.92?", "/*.92?"},
        {"/home/ann/ti/abc", "*.92?", "/home/ann/ti/abc/*.92?"},    // 22
        {"/home/ann/ti/abcd", "*.92?", "/home/ann/ti/abcd/*.92?"},  // 23: whole
        {"/home/ann/ti/abcde", "*.92?", "\x1B" "ome/ann/ti/abcde/*.92?"},  // 24: the last 22
        {"/home/\u00e4nn", "*.TXT", "/home/\x84nn/*.TXT"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathLineText(c.path, c.mask), c.shown) << c.path;
}

TEST_F(BrowserTest, FreeSpaceIsNeverACutNumber) {
    // A number may have ten digits; a larger one moves to the next unit, in steps of 1024 and
    // rounded down. 10,000,000,000 bytes become 9,765,625 KB. 12,345 GB would still be
    // 12,944,670,720 KB, eleven digits, and so goes on to 12,641,280 MB. An absent value means
    // that the space could not be found out, which is not the same as 0.
    const struct {
        std::optional<uint64_t> bytes;
        const char* shown;
    } cases[] = {
        {0, "0 Bytes free"},
        {123'456'789, "123,456,789 Bytes free"},
        {9'999'999'999, "9,999,999,999 Bytes free"},
        {10'000'000'000, "9,765,625 KB free"},
        {12'345ull << 30, "12,641,280 MB free"},
        {~0ull, "16,777,215 TB free"},
        {std::nullopt, "Free space unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(FreeSpaceText(c.bytes), c.shown) << c.shown;
}

TEST_F(BrowserTest, ThumbLengthAndPlace) {
    // Three entries, "..", "/" and "~", come on top of the files. The thumb takes 120 / entries
    // rows, at most the track's ten, where 120 is ten rows times the twelve entries shown. With 24
    // entries that is 5 rows, with 120 it is 1, and with 121 the division gives 0 and no thumb is
    // drawn.
    const struct {
        int files;
        uint16_t saved_first_visible;
        std::vector<int> rows;
    } cases[] = {
        {3, 1, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},  // 6 entries: the whole track
        {9, 1, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},  // 12 entries
        {21, 1, {6, 7, 8, 9, 10}},                     // 24 entries: 120 / 24 = 5 rows
        {21, 13, {11, 12, 13, 14, 15}},                // at the end of the list
        {117, 1, {6}},                                 // 120 entries
        {118, 1, {}},                                  // 121 entries: no thumb
    };
    for (const auto& c : cases) {
        // Files are added to those of the earlier cases and none are removed, so the counts in the
        // table must not fall from one case to the next.
        Files(c.files, ".92p");
        state.saved_first_visible = c.saved_first_visible;
        OpenUntilWaiting();
        EXPECT_EQ(ThumbRows(), c.rows) << c.files << " files";
        CloseWindow(ui);
    }
}

// Scrolling down with the selection on the top row takes the selection along; the probe lines
// keep describing the file probed, and Load takes the entry now selected.
TEST_F(BrowserTest, ScrollingTakesTheSelectionOnTheTopRowAlong) {
    state.file_mask = "*";
    Touch("a0", Ti92Header("first"));
    Touch("a1", "not a calculator file");
    Files(20);
    // The entries are "..", a0, a1, f000 and so on. The first scroll puts entry 2, a0, on the top
    // row; the second would push it out of view, so the selection passes to entry 3, a1.
    rig.Click(kListColumn, RowOf(2));                      // a0, probed: a calculator file
    rig.Wait(100).Click(20, 16);                           // a0 now on the top row
    rig.Wait(100).Click(20, 16);                           // a1 selected, not probed
    rig.Wait(100).Keys("l");
    const BrowseResult r = Browse();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.name, "a1");
    EXPECT_EQ(state.saved_first_visible, 3);
}

TEST_F(BrowserTest, ScrollingUpKeepsTheSelectionOnTheBottomRow) {
    state.file_mask = "*";
    Files(30);
    state.saved_first_visible = 5;
    // File number n is entry n + 2. With entry 5 on top, the bottom row shows entry 16, f014. One
    // step up puts entry 4, f002, on top and entry 15, f013, at the bottom, where the selection
    // stays. The probe line still tells of f014, the file that was clicked.
    rig.Click(kListColumn, RowOf(12));  // entry 16 on the bottom row
    rig.Wait(100).Click(20, 5);
    OpenUntilWaiting();
    EXPECT_EQ(ListRow(1).substr(0, 4), "f002");
    EXPECT_TRUE(RowSelected(12));
    EXPECT_EQ(ListRow(12).substr(0, 4), "f013");
    EXPECT_EQ(ProbeLine(), "f014 : Unknown format");
}

constexpr Keystroke kUp = test::Extended(scan::kUp), kDown = test::Extended(scan::kDown),
                    kPgUp = test::Extended(scan::kPgUp), kPgDn = test::Extended(scan::kPgDn),
                    kHome = test::Extended(scan::kHome), kEnd = test::Extended(scan::kEnd);

// Entries: "..", f000 to f029, "/" and "~"; twelve rows. Group tells what is selected.
TEST_F(BrowserTest, KeysMoveTheSelectionOverTheParentAndTheViewFollows) {
    state.file_mask = "*";
    Files(30);
    // There are 33 entries, so the view can start at 33 - 12 + 1 = 22 at most. A page is twelve
    // entries: from entry 2, PgDn reaches entry 14, f012, and the view moves to 3 so that this is
    // the bottom row. From entry 33, PgUp reaches entry 21, f019, which becomes the top row. Going
    // back to f000 brings the view to 1, with ".." in sight again.
    const struct {
        std::vector<Keystroke> keys;
        const char* selected;
        uint16_t first_visible;
    } cases[] = {
        {{kDown}, "f000", 1},           // the first key selects the first entry shown
        {{kDown, kUp}, "f000", 1},      // never ".."
        {{kDown, kDown, kDown}, "f002", 1},
        {{kEnd}, "~", 22},              {{kEnd, kDown}, "~", 22},
        {{kEnd, kPgUp}, "f019", 21},    {{kEnd, kHome}, "f000", 1},
        {{kDown, kPgDn}, "f012", 3},    {{kDown, kPgDn, kPgUp}, "f000", 1},
    };
    for (const auto& c : cases) {
        // Closing the dialog stores the view it ended with, so every case has to start from the
        // top again.
        state.saved_first_visible = 1;
        rig.Wait(10);
        for (Keystroke k : c.keys) rig.Key(k);
        rig.Keys("g");
        const BrowseResult r = Browse(BrowseMode::kSaveArchive);
        EXPECT_EQ(r.code, 1) << c.selected;
        EXPECT_EQ(r.name, c.selected);
        EXPECT_EQ(state.saved_first_visible, c.first_visible) << c.selected;
    }
}

// Enter on a folder or a place opens it as a double click does, on a file it is each mode's
// first button; Backspace opens "..".
TEST_F(BrowserTest, EnterOpensAndChoosesAndBackspaceGoesUp) {
    Sample();
    Touch("sub/inner.92p", Ti92Header("inner"));
    // The first Down passes over ".." and selects "sub", the first entry that can be selected.
    rig.Key(kDown).Key(test::kEnter);
    OpenUntilWaiting();
    EXPECT_EQ(state.current_path, folder + "/sub");
    EXPECT_EQ(ListRow(2).substr(0, 9), "inner.92p");
    EXPECT_FALSE(RowSelected(2)) << "a new folder starts without a selection";
    CloseWindow(ui);

    // The dialog reopens in "sub", so two steps up end in the home folder. Its one subfolder is
    // calculator-files, which Down and Enter open again; there two more Downs pass "sub" and reach
    // prog.92p.
    rig.Wait(10).Key(test::kBackspace).Key(test::kBackspace);  // up to the top folder
    rig.Key(kDown).Key(test::kEnter);                            // into calculator-files again
    rig.Key(kDown).Key(kDown).Key(test::kEnter);                 // prog.92p
    BrowseResult r = Browse();
    EXPECT_EQ(r.code, 1) << "Load";
    EXPECT_EQ(r.name, "prog.92p");
    EXPECT_EQ(state.current_path, folder);

    // Code 1 belongs to the first button of all three modes, so Enter on a file must give it in
    // each.
    for (const BrowseMode mode :
         {BrowseMode::kLoadArchive, BrowseMode::kSaveArchive, BrowseMode::kSaveBitmap}) {
        rig.Wait(10).Key(kDown).Key(kDown).Key(test::kEnter);
        r = Browse(mode);
        EXPECT_EQ(r.code, 1) << static_cast<int>(mode);
        EXPECT_EQ(r.name, "prog.92p") << static_cast<int>(mode);
    }
    // End selects the last entry, "~". Enter opens it and keeps the dialog running, which is why
    // an "x" is still needed.
    rig.Wait(10).Key(kEnd).Key(test::kEnter).Wait(10).Keys("x");
    EXPECT_EQ(Browse().code, 0);
    EXPECT_EQ(state.current_path, top.path().string()) << "\"~\" is the home folder";
}

TEST_F(BrowserTest, WheelScrollsTheListWithoutDelays) {
    state.file_mask = "*";
    Files(30);
    rig.Click(kListColumn, RowOf(1)).Wait(10);
    // One notch moves the list by three entries, and negative counts scroll up. The view goes from
    // 1 to 4, then to 10, and back to 7. The three turns outside the list and its bar must not add
    // to that.
    rig.Wheel(30, 10, 1).Wheel(20, 10, 2).Wheel(21, 16, -1);  // the list, its scroll bar
    rig.Wheel(52, 10, 5).Wheel(30, 4, 5).Wheel(30, 17, 5);    // the buttons, above and below
    rig.Wait(10).Keys("x");
    Browse();
    EXPECT_EQ(state.saved_first_visible, 7);
    EXPECT_EQ(rig.Ticks(), 20u + 20) << "no scroll delays: the waits and Exit's press";

    // From 7, twenty notches would lead to 67. The view stops at 22, where the last of the 33
    // entries is on the bottom row.
    rig.Wait(10).Wheel(30, 10, 20).Wait(10).Keys("x");
    Browse();
    EXPECT_EQ(state.saved_first_visible, 22) << "as far as the list goes";
}

// A held arrow steps at once, then after 0.4 s, then every 60 ms; a new press waits 0.4 s again.
TEST_F(BrowserTest, HeldScrollArrowRepeatsAfterItsFirstDelay) {
    state.file_mask = "*";
    Files(40);
    // A tick is 10 ms, so the first delay is 40 ticks and the repeat 6. The fifth step would come
    // at tick 58, after the release at 55. Four steps here and two from the next press move the
    // view from 1 to 7. The second press is in the bar's other column, above the arrow, and
    // scrolls down as well.
    rig.Press(20, 16).Wait(55).Release();  // steps at 0, 40, 46 and 52 ticks
    rig.Wait(10).Press(21, 14).Wait(45).Release();  // steps at 0 and 40 ticks
    rig.Wait(10).Keys("x");
    Browse();
    EXPECT_EQ(state.saved_first_visible, 7);
}

TEST_F(BrowserTest, AFolderOfAThousandFilesIsListedWholeAndCounted) {
    Files(1000);
    state.file_mask = "*";
    // With 1003 entries this is the last possible start: 1003 - 12 + 1. Entry 992 is f990, as ".."
    // takes the first place.
    state.saved_first_visible = 992;
    OpenUntilWaiting();
    EXPECT_EQ(ListRow(1).substr(0, 4), "f990");
    EXPECT_EQ(ListRow(10).substr(0, 4), "f999");
    EXPECT_EQ(ListRow(11).substr(0, 1), "/");
    EXPECT_EQ(ListRow(12).substr(0, 1), "~");
    CloseWindow(ui);

    // The scan is run on a dialog made by hand, because the dialog loop releases its entries
    // before a test could count them.
    FileList list;
    BrowserDialog d{ui, state, list};
    const HeapTotals& heap = ui.devices.heap;
    ScanDirectory(d);
    EXPECT_EQ(list.count, 1003u);
    // The difference fits only if the dialog opened above, though left by an exception, has given
    // back its own entries.
    EXPECT_EQ(heap.malloc_total - heap.mfree_total, 1003 * sizeof(FileEntry));
    ReleaseEntries(d);
    EXPECT_EQ(heap.malloc_total, heap.mfree_total);
}

// Long, UTF-8 and control-character names are shown in their cells; the whole name is used.
TEST_F(BrowserTest, HostNamesAreShownInTheirCellsAndUsedWhole) {
    // The three names sort in this order, as entries 2 to 4. A control character is shown as "?",
    // and so is a character that code page 437 lacks: one mark for the character, not one for each
    // UTF-8 byte. A name that is too long ends in 0xAF, after 11 characters in the list and after
    // 22 on the probe line.
    const std::string long_name = "a-rather-long-name-for-a-program.92p";
    const std::string control_name = "bell\x07\x1b[2J.92p";
    const std::string utf8_name = "\u00e9t\u00e9 \u65e5\u672c.92p";
    Touch(long_name, Ti92Header("long"));
    Touch(control_name, "plain");
    Touch(utf8_name, Ti92Header("utf8"));
    const struct {
        const std::string& name;
        int entry;
        const char* row;
        const char* probe;
    } cases[] = {
        {long_name, 2, "a-rather-lo\xAF", "a-rather-long-name-for\xAF : TI92 file v1.0"},
        {control_name, 3, "bell??[2J.9\xAF", "bell??[2J.92p : Unknown format"},
        {utf8_name, 4, "\x82t\x82 ??.92p  ", "\x82t\x82 ??.92p : TI92 file v1.0"},
    };
    for (const auto& c : cases) {
        rig.Wait(100).Click(kListColumn, RowOf(c.entry));
        OpenUntilWaiting();
        EXPECT_EQ(Cells(RowOf(c.entry), 22, 12), c.row);
        EXPECT_EQ(TrimRight(Cells(20, 20, 40)), c.probe);
        CloseWindow(ui);
        // "t" returns whatever file is selected, calculator file or not, so it hands back all
        // three names in full for comparison with those on disk.
        rig.Wait(100).Click(kListColumn, RowOf(c.entry)).Keys("t");
        EXPECT_EQ(Browse().name, c.name);
    }
}

TEST_F(BrowserTest, MaskNewDirRenameAndDeleteChangeTheFolder) {
    Sample();
    const struct {
        const char* what;
        // A plain function pointer takes only lambdas without captures, hence the program is
        // passed in as an argument.
        void (*script)(test::TestProgram&);
        // The probe lines are not rewritten by a rename or a delete, so they still name the file
        // as it was when clicked.
        const char* probe;
        std::vector<const char*> present, absent;
    } cases[] = {
        {"mask", [](test::TestProgram& r) { r.Keys("k*.txt").Key(test::kEnter); }, "",
         {"notes.txt"}, {}},
        {"new dir", [](test::TestProgram& r) { r.Keys("nNew Folder").Key(test::kEnter); }, "",
         {"New Folder"}, {}},
        {"rename", [](test::TestProgram& r) {
             r.Click(kListColumn, RowOf(3)).Keys("rcalc.92p").Key(test::kEnter);
         }, "prog.92p : TI92 file v1.0", {"calc.92p"}, {"prog.92p"}},
        {"delete", [](test::TestProgram& r) { r.Click(kListColumn, RowOf(3)).Keys("dy"); },
         "prog.92p : TI92 file v1.0", {}, {"prog.92p"}},
        {"delete a folder", [](test::TestProgram& r) { r.Click(kListColumn, RowOf(2)).Keys("dy"); },
         "", {}, {"sub"}},
        {"delete, answered no", [](test::TestProgram& r) { r.Click(kListColumn, RowOf(3)).Keys("dn"); },
         "prog.92p : TI92 file v1.0", {"prog.92p"}, {}},
        {"empty answers", [](test::TestProgram& r) {
             // Enter on an empty answer and Esc both cancel, for Mask, New dir and Rename alike.
             // The mask has to stay "*.92?" here, not become empty.
             r.Click(kListColumn, RowOf(3)).Keys("k").Key(test::kEnter).Keys("n").Key(test::kEsc);
             r.Keys("r").Key(test::kEnter);
         }, "prog.92p : TI92 file v1.0", {"prog.92p", "sub", "notes.txt"}, {}},
    };
    for (const auto& c : cases) {
        // The folder is made anew under the same path, so the path held in the state stays valid
        // while nothing of the last case's changes is left.
        fs::remove_all(Here());
        fs::create_directory(Here());
        Sample();
        // The first case sets the mask to "*.txt", which would hide prog.92p from the cases after
        // it.
        state.file_mask = "*.92?";
        rig.Wait(100);
        c.script(rig);
        OpenUntilWaiting();
        EXPECT_EQ(ProbeLine(), c.probe) << c.what;
        for (const char* name : c.present) EXPECT_TRUE(Exists(name)) << c.what << ": " << name;
        for (const char* name : c.absent) EXPECT_FALSE(Exists(name)) << c.what << ": " << name;
        for (const char* name : c.present) {
            bool listed = false;
            for (int entry = 1; entry <= 12; ++entry) listed |= ListRow(entry).starts_with(name);
            // In the last case notes.txt exists but does not match the mask, so its absence from
            // the list is no failure.
            EXPECT_TRUE(listed || std::string(c.what) == "empty answers") << c.what << ": " << name;
        }
        EXPECT_EQ(ui.screen.level, 1) << c.what << ": no box left open";
        CloseWindow(ui);
    }
}

// After Mask, New dir, Rename or Delete nothing is selected and the list is back at the place
// where the dialog was last closed.
TEST_F(BrowserTest, AChangeClearsTheSelectionAndRestoresTheSavedPosition) {
    state.file_mask = "*";
    Files(40);
    // The view starts at 4 and is scrolled to 6 before the change, so a first row with entry 4
    // shows that the saved position came back. That entry is f002 at first, and f001 once "dir"
    // has pushed the files down by one.
    const struct {
        const char* what;
        void (*change)(test::TestProgram&);
        const char* entry_four;  // ".." and the folder "dir" come first once it is made
    } cases[] = {
        {"mask", [](test::TestProgram& r) { r.Keys("k*").Key(test::kEnter); }, "f002"},
        {"new dir", [](test::TestProgram& r) { r.Keys("ndir").Key(test::kEnter); }, "f001"},
        {"rename", [](test::TestProgram& r) { r.Keys("rg000").Key(test::kEnter); }, "f001"},
        {"delete", [](test::TestProgram& r) { r.Keys("dy"); }, "f001"},
    };
    for (const auto& c : cases) {
        state.saved_first_visible = 4;
        rig.Wait(100).Click(20, 16).Wait(100).Click(20, 16);  // scrolled on to entry 6
        // This is the top row, entry 6. In the rename case "dir" has moved the files down, so it
        // is f003 that becomes g000; in the delete case, with f003 gone, entry 6 is f004 again.
        rig.Wait(100).Click(kListColumn, RowOf(1)).Wait(10);   // f004 selected
        c.change(rig);
        OpenUntilWaiting();
        EXPECT_EQ(ListRow(1).substr(0, 4), c.entry_four) << c.what;
        for (int entry = 1; entry <= 12; ++entry) EXPECT_FALSE(RowSelected(entry)) << c.what;
        CloseWindow(ui);
    }
    EXPECT_TRUE(Exists("dir"));
    EXPECT_TRUE(Exists("g000"));
}

TEST_F(BrowserTest, RenameAndDeleteDoNothingOnAPlaceOrWithoutASelection) {
    Sample();
    for (const char* key : {"r", "d"}) {
        // 0 stands for no selection; 4 and 5 are the places "/" and "~".
        for (int entry : {0, 4, 5}) {
            rig.Wait(100);
            if (entry != 0) rig.Click(kListColumn, RowOf(entry));
            // The "y" would confirm a delete or begin a new name if a box had opened by mistake.
            rig.Keys(key).Keys("y");
            OpenUntilWaiting();
            EXPECT_EQ(ui.screen.level, 1) << key << " on entry " << entry;
            EXPECT_EQ(ui.host.video.cursor_shape, CursorShape::Hidden) << "no prompt";
            CloseWindow(ui);
        }
    }
    EXPECT_TRUE(Exists("prog.92p"));
}

// Refused names and failed operations say why on the probe line; nothing is lost.
TEST_F(BrowserTest, FailuresAreToldOnTheProbeLine) {
    Sample();
    // With a file inside, "sub" cannot be deleted, as the last case needs.
    Touch("sub/inside.92p");
    const struct {
        const char* what;
        void (*script)(test::TestProgram&);
        const char* probe;
    } cases[] = {
        {"a slash", [](test::TestProgram& r) { r.Keys("na/b").Key(test::kEnter); },
         "A name cannot hold \"/\""},
        {"a dot", [](test::TestProgram& r) { r.Keys("n.").Key(test::kEnter); },
         "\".\" is not a name"},
        {"the parent", [](test::TestProgram& r) {
             r.Click(kListColumn, RowOf(3)).Keys("r..").Key(test::kEnter);
         }, "\"..\" is not a name"},
        {"a folder that exists", [](test::TestProgram& r) { r.Keys("nsub").Key(test::kEnter); },
         "New dir failed: File exists"},
        {"rename onto a file", [](test::TestProgram& r) {
             r.Click(kListColumn, RowOf(3)).Keys("rnotes.txt").Key(test::kEnter);
         }, "Rename failed: File exists"},
        {"rename a folder onto a folder", [](test::TestProgram& r) {
             r.Click(kListColumn, RowOf(2)).Keys("rsub").Key(test::kEnter);
         }, "Rename failed: File exists"},
        {"delete a folder that holds a file", [](test::TestProgram& r) {
             r.Click(kListColumn, RowOf(2)).Keys("dy");
         }, "Delete failed: Directory not empty"},
    };
    for (const auto& c : cases) {
        rig.Wait(100);
        c.script(rig);
        OpenUntilWaiting();
        EXPECT_EQ(ProbeLine(), c.probe) << c.what;
        CloseWindow(ui);
    }
    for (const char* name : {"prog.92p", "notes.txt", "sub/inside.92p"}) EXPECT_TRUE(Exists(name));
    // Three entries, "sub", notes.txt and prog.92p: the failed commands left nothing new behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Here()), fs::directory_iterator()), 3);
}

TEST_F(BrowserTest, TheProbeTakesOnlyTheBytesThatItRead) {
    const std::string full = Ti92Header("the comment", 12, 3);
    // Signature, version and folder take 18 bytes, so the first 25 bytes hold 7 characters of the
    // comment, "the com". A version byte that is missing shows as "?", and both numbers are
    // printed in decimal. The signature must be complete and in capitals; with it alone the file
    // already counts as a calculator file.
    const struct {
        std::string content;
        const char* probe;
        const char* comment;
        uint8_t is_ti92;
    } cases[] = {
        {"", "f : Unknown format", "", 0},
        {"**TI92*", "f : Unknown format", "", 0},
        {"**ti92**" + full.substr(8), "f : Unknown format", "", 0},
        {"**TI92**", "f : TI92 file v?.?", "", 1},
        {"**TI92**\x01", "f : TI92 file v1.?", "", 1},
        {full.substr(0, 25), "f : TI92 file v12.3", "the com", 1},
        {full, "f : TI92 file v12.3", "the comment", 1},
    };
    FileList list;
    BrowserDialog d{ui, state, list};
    for (const auto& c : cases) {
        Touch("f", c.content);
        // Starts from the opposite of the expected value, so a probe that failed to set the flag
        // would be noticed.
        list.isTi92 = c.is_ti92 ? 0 : 1;
        ProbeFileHeader(d, "f");
        EXPECT_EQ(ProbeLine(), c.probe) << c.content.size() << " bytes";
        EXPECT_EQ(CommentLine(), c.comment) << c.content.size() << " bytes";
        EXPECT_EQ(list.isTi92, c.is_ti92) << c.content.size() << " bytes";
    }
    // The last case left the flag at 1, so the 0 below must come from this probe.
    fs::remove(Here() / "f");  // gone meanwhile
    ProbeFileHeader(d, "f");
    EXPECT_EQ(ProbeLine(), "f : Unknown format");
    EXPECT_EQ(list.isTi92, 0);
}

// The probe names the model of each family file kelmo writes, single and group, by its
// signature; a file signed as a TI-92 Plus's is the Voyage 200's when its name says so.
TEST_F(BrowserTest, TheProbeNamesTheModelOfEachFile) {
    const std::vector<uint8_t> data{0, 0, 0, 3, 1, 2, 0x2D};
    const TiGroupEntry entries[] = {{MakeVarName("main"), kTiFolderEntry, {}},
                                    {MakeVarName("x"), var_type::kExpr, data}};
    // Both TI-89 models are probed as "TI89"; only the comment inside a single file tells them
    // apart. The group comment is the same for every model in the table.
    const struct {
        CalcModel model;
        const char* probe;
        const char* single_comment;
    } cases[] = {
        {CalcModel::Ti92, "TI92", " - TI92  file saved with  KELMO! v1.1 -"},
        {CalcModel::Ti92Plus, "TI92P", " - TI92+ file saved with  KELMO! v1.1 -"},
        {CalcModel::V200, "V200", " - V200  file saved with  KELMO! v1.1 -"},
        {CalcModel::Ti89, "TI89", " - TI89  file saved with  KELMO! v1.1 -"},
        {CalcModel::Ti89Titanium, "TI89", " - 89Ti  file saved with  KELMO! v1.1 -"},
    };
    FileList list;
    BrowserDialog d{ui, state, list};
    for (const auto& c : cases) {
        const std::string single = "x" + FileExtension(c.model, var_type::kExpr);
        const std::string group = "x" + GroupExtension(c.model);
        const std::vector<uint8_t> single_bytes =
            WriteSingleFile(MakeVarName("main"), MakeVarName("x"), var_type::kExpr, data, c.model);
        const std::vector<uint8_t> group_bytes = *WriteGroupFile(entries, c.model);
        Touch(single, std::string(single_bytes.begin(), single_bytes.end()));
        Touch(group, std::string(group_bytes.begin(), group_bytes.end()));
        list.isTi92 = 0;
        ProbeFileHeader(d, single);
        EXPECT_EQ(ProbeLine(), single + " : " + c.probe + " file v1.0");
        EXPECT_EQ(CommentLine(), c.single_comment) << single;
        EXPECT_EQ(list.isTi92, 1) << single << ": Load takes it";
        ProbeFileHeader(d, group);
        EXPECT_EQ(ProbeLine(), group + " : " + c.probe + " file v1.0");
        EXPECT_EQ(CommentLine(), " - Group file saved with  KELMO! v1.1 -") << group;
    }
    // The bytes are those of a TI-92 Plus group, which was probed as "TI92P" above. Here the
    // extension decides, and capitals do not matter.
    const std::vector<uint8_t> plus = *WriteGroupFile(entries, CalcModel::Ti92Plus);
    Touch("UPPER.V2G", std::string(plus.begin(), plus.end()));
    ProbeFileHeader(d, "UPPER.V2G");
    EXPECT_EQ(ProbeLine(), "UPPER.V2G : V200 file v1.0");
}

// A size too wide for its eight cells takes a larger unit rather than lose digits.
TEST_F(BrowserTest, ALargeFilesSizeTakesALargerUnit) {
    Touch("big.92b");
    Touch("fits.92b");
    // 123,456,789 has nine digits and becomes 123.5 MB, counted in millions of bytes and rounded.
    // 99,999,999 just fills the eight cells and stays exact.
    fs::resize_file(Here() / "big.92b", 123'456'789);
    fs::resize_file(Here() / "fits.92b", 99'999'999);
    OpenUntilWaiting();
    EXPECT_EQ(ListRow(2), "big.92b      123.5 MB");
    EXPECT_EQ(ListRow(3), "fits.92b     99999999");
}

// A link in a loop or to nothing is listed under its name and says so when selected; the rest
// of the folder reads as ever, with no word of a folder that could not be read.
TEST_F(BrowserTest, EntriesThatCannotBeFollowedAreListedAndNamed) {
    Touch("a.92g", Ti92Header("whole"));
    // The first link points to itself, the second to a name that does not exist. Following them
    // fails for different reasons, and the comment line must give the right one.
    fs::create_symlink("loop.92g", Here() / "loop.92g");
    fs::create_symlink("nowhere", Here() / "gone.92p");
    OpenUntilWaiting();
    EXPECT_EQ(ProbeLine(), "") << "no word of a folder not read";
    CloseWindow(ui);
    rig.Wait(100).Click(kListColumn, RowOf(4));
    OpenUntilWaiting();
    EXPECT_EQ(ListRow(2), "a.92g" + std::string(14, ' ') + "88");
    EXPECT_EQ(ListRow(3), "gone.92p     (BROKEN)");
    EXPECT_EQ(ListRow(4), "loop.92g     (BROKEN)");
    EXPECT_EQ(ProbeLine(), "loop.92g : cannot be followed");
    EXPECT_EQ(CommentLine(), "Too many levels of symbolic links");
    CloseWindow(ui);
    rig.Wait(100).Click(kListColumn, RowOf(3));
    OpenUntilWaiting();
    EXPECT_EQ(ProbeLine(), "gone.92p : cannot be followed");
    EXPECT_EQ(CommentLine(), "No such file or directory");
}

// A folder that cannot be read lists the way back and the places, and says so; a folder that
// cannot be entered says so and the dialog stays where it was.
TEST_F(BrowserTest, FoldersWithoutPermission) {
    Folder("locked");
    Touch("locked/inside.92p");
    Folder("closed");
    // The top folder must let other users pass through. Without the read bit "locked" can be
    // entered but not listed; without the execute bits "closed" cannot be entered at all.
    chmod(top.path().c_str(), 0711);
    chmod((Here() / "locked").c_str(), 0311);
    chmod((Here() / "closed").c_str(), 0600);
    // Permission bits do not hold back root, so the checks need an ordinary user. The files and
    // their modes are set up before this point, while the test still has its full rights.
    const test::OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "permissions cannot be made to apply here";

    rig.Click(kListColumn, RowOf(2)).Wait(10).Click(kListColumn, RowOf(2));  // closed
    OpenUntilWaiting();
    EXPECT_EQ(ProbeLine(), "Cannot open closed: Permission denied");
    EXPECT_EQ(state.current_path, folder);
    CloseWindow(ui);

    rig.Wait(100).Click(kListColumn, RowOf(3)).Wait(10).Click(kListColumn, RowOf(3));  // locked
    OpenUntilWaiting();
    EXPECT_EQ(state.current_path, folder + "/locked");
    EXPECT_EQ(ProbeLine(), "Cannot read folder: Permission denied");
    EXPECT_EQ(ListRow(1).substr(0, 2), "..");
    EXPECT_EQ(ListRow(2).substr(0, 1), "/");
    CloseWindow(ui);

    // The way out works although the folder cannot be read, because ".." is listed without being
    // found on disk.
    rig.Wait(100).Click(kListColumn, RowOf(1)).Wait(10).Click(kListColumn, RowOf(1));
    OpenUntilWaiting();
    EXPECT_EQ(state.current_path, folder);
    CloseWindow(ui);
}

TEST_F(BrowserTest, PlacesLeadHomeAndToTheRoot) {
    Sample();
    rig.Click(kListColumn, RowOf(5)).Wait(10).Click(kListColumn, RowOf(5));  // "~"
    OpenUntilWaiting();
    EXPECT_EQ(state.current_path, top.path().string());
    // The name has 16 characters; the list shows 11 of them and a mark in the twelfth cell.
    EXPECT_EQ(ListRow(2).substr(0, 11), "calculator-");
    CloseWindow(ui);
    rig.Wait(100).Click(kListColumn, RowOf(3)).Wait(10).Click(kListColumn, RowOf(3));  // "/"
    OpenUntilWaiting();
    EXPECT_EQ(state.current_path, "/");
    EXPECT_EQ(ui.host.disk.CurrentDirectory(), "/");
    CloseWindow(ui);
}

TEST_F(BrowserTest, ReopensWhereItWasLeft) {
    state.file_mask = "*";
    Files(30);
    Folder("sub");
    // One step down leaves the view at 2, where "sub" stands, since folders come before files.
    rig.Click(20, 16).Wait(100).Keys("x");
    Browse();
    EXPECT_EQ(state.saved_first_visible, 2);
    OpenUntilWaiting();
    EXPECT_EQ(ListRow(1).substr(0, 4), "sub ");
    CloseWindow(ui);
    // The empty "sub" lists just "..", "/" and "~", so the saved position 2 is beyond any start
    // that a list of three entries allows.
    state.current_path = folder + "/sub";  // the start-up folder, say
    OpenUntilWaiting();
    EXPECT_EQ(ui.host.disk.CurrentDirectory(), folder + "/sub");
    EXPECT_EQ(ListRow(1).substr(0, 2), "..") << "a position that does not fit is reset to 1";
    CloseWindow(ui);
}

}  // namespace
}  // namespace kelmo
