// End to end: the built program in a real terminal (tmux on a private server), driven with
// keys and raw mouse bytes, read back from the pane.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "calc/backup_image.h"
#include "formats/ti_file.h"
#include "formats/var_types.h"
#include "platform/disk.h"
#include "calc/demo_memory.h"
#include "calc/screen.h"
#include "capture/bmp.h"
#include "shell/program.h"
#include "tests/calc/vcalc_process.h"
#include "tests/platform/terminal/tmux_pane.h"
#include "tests/rig/rig.h"
#include "ui/text.h"

namespace kelmo {
namespace {

using test::PaneSetup;
using test::Quoted;
using test::ReadFile;
using test::TmuxPane;
using test::TmuxPresent;

std::string SgrMouse(int column, int row, bool press) {
    return "\x1b[<0;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) +
           (press ? "M" : "m");
}

void ExpectRestored(const TmuxPane& pane) {
    EXPECT_EQ(pane.Flags(), "0 0 0 1\n") << "alternate screen, mouse modes, cursor";
    EXPECT_FALSE(pane.SettingsBefore().empty());
    EXPECT_EQ(pane.SettingsAfter(), pane.SettingsBefore()) << "the terminal's settings";
}

class Tmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(Tmux, DrawsThePageAnswersKeysAndClicksAndRestoresTheTerminal) {
    TmuxPane pane(PaneSetup().Size(90, 30));
    ASSERT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    EXPECT_NE(pane.Capture().find("╔════"), std::string::npos) << "box drawing as UTF-8";
    pane.Keys("q");
    EXPECT_TRUE(pane.WaitFor("Key code: 51h")) << pane.Capture();
    pane.Keys("F1");
    EXPECT_TRUE(pane.WaitFor("Key code: BBh")) << pane.Capture();
    pane.Bytes(SgrMouse(10, 5, true));
    EXPECT_TRUE(pane.WaitFor("Press 01h at column 10, row 5")) << pane.Capture();
    // Release and press again in one write: a double click however long the test took so far,
    // since a press still held when the window runs out starts a new click.
    pane.Bytes(SgrMouse(10, 5, false) + SgrMouse(10, 5, true));
    EXPECT_TRUE(pane.WaitFor("Double click 81h at column 10, row 5")) << pane.Capture();
    pane.Bytes(SgrMouse(10, 5, false));
    pane.Keys("F10");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    EXPECT_NE(pane.Capture().find("Kelmo! v1.1   01/31/98"), std::string::npos) << pane.Capture();
    ExpectRestored(pane);
}

TEST_F(Tmux, LoneEscEndsTheTrial) {
    TmuxPane pane(PaneSetup{});
    ASSERT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    ExpectRestored(pane);
}

TEST_F(Tmux, GraphicsModeShowsTheFrameAsBrailleAndTheTextPageComesBack) {
    TmuxPane pane(PaneSetup{});
    ASSERT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    pane.Keys("F2");
    ASSERT_TRUE(pane.WaitFor("⣀⣀⣀")) << pane.Capture();
    EXPECT_EQ(pane.Capture().find("256 glyphs"), std::string::npos) << pane.Capture();
    pane.Keys("x");
    EXPECT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    pane.Keys("F10");
    EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

TEST_F(Tmux, SmallTerminalShowsANoticeUntilItGrows) {
    TmuxPane pane(PaneSetup().Size(70, 20));
    ASSERT_TRUE(pane.WaitFor("kelmo needs a terminal of at least 80 × 25")) << pane.Capture();
    pane.Tmux("resize-window -x 100 -y 30");
    EXPECT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    pane.Keys("F10");
    EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

TEST_F(Tmux, EndingSignalsAndCrashesRestoreTheTerminalAndEndAsTheSignalSays) {
    const struct {
        const char* signal;
        int exit_status;
    } cases[] = {{"TERM", 143}, {"HUP", 129},  {"INT", 130},
                 {"QUIT", 131}, {"SEGV", 139}, {"ABRT", 134}};
    for (const auto& c : cases) {
        TmuxPane pane(PaneSetup{});
        ASSERT_TRUE(pane.WaitFor("256 glyphs")) << c.signal << pane.Capture();
        ASSERT_EQ(std::system(("kill -" + std::string(c.signal) + " " + pane.Pid()).c_str()), 0);
        ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=" + std::to_string(c.exit_status)))
            << c.signal << pane.Capture();
        ExpectRestored(pane);
        const bool saves = c.exit_status != 139 && c.exit_status != 134;
        EXPECT_EQ(pane.Log().find("ended by a signal") != std::string::npos, saves)
            << c.signal << ": the shell's hook runs on the ending signals, not on a crash";
    }
}

TEST_F(Tmux, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    TmuxPane pane(PaneSetup{});
    ASSERT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    ASSERT_EQ(std::system(("kill -TSTP " + pane.Pid()).c_str()), 0);
    EXPECT_TRUE(pane.WaitForFlags("0 0 0 1\n")) << pane.Flags();
    ASSERT_EQ(std::system(("kill -CONT " + pane.Pid()).c_str()), 0);
    EXPECT_TRUE(pane.WaitForFlags("1 1 1 0\n")) << pane.Flags();
    EXPECT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    pane.Keys("q");
    EXPECT_TRUE(pane.WaitFor("Key code: 51h")) << pane.Capture();
    pane.Keys("F10");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    ExpectRestored(pane);
}

TEST_F(Tmux, AsciiStandInsWithoutUtf8Locale) {
    TmuxPane pane(PaneSetup().Env("LANG=C LC_ALL=C"));
    ASSERT_TRUE(pane.WaitFor("256 glyphs")) << pane.Capture();
    EXPECT_NE(pane.Capture().find("+======== 256 glyphs"), std::string::npos) << pane.Capture();
    pane.Keys("F10");
    EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

// The left button pressed and let go on a cell: a main-screen button is chosen on its release.
void ClickCell(const TmuxPane& pane, int column, int row) {
    pane.Bytes(SgrMouse(column, row, true) + SgrMouse(column, row, false));
}

// A double click on the calculator panel's first line, its listing's MAIN, opens that folder.
void OpenCalculatorsMain(const TmuxPane& pane) {
    pane.Bytes(SgrMouse(60, 1, true) + SgrMouse(60, 1, false) + SgrMouse(60, 1, true) +
               SgrMouse(60, 1, false));
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\MAIN")) << pane.Capture();
}

TEST_F(Tmux, ProgramListsTheVirtualCalculatorAndQuitsByItsExitButton) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n"));
    ASSERT_TRUE(pane.WaitFor("<TI92>")) << pane.Capture();
    const std::string main_screen = pane.Capture();
    EXPECT_NE(main_screen.substr(0, main_screen.find('\n')).find(kTitleLine), std::string::npos)
        << main_screen;
    pane.Keys("t");
    // The calculator panel's folders with their variable counts; the archive panel's empty
    // MAIN shows 0.
    ASSERT_TRUE(pane.WaitFor("MANY      DIR      30")) << pane.Capture();
    for (const char* folder :
         {"MAIN      DIR      13", "GAMES     DIR       4", "MATH      DIR       5"}) {
        EXPECT_NE(pane.Capture().find(folder), std::string::npos) << folder << "\n"
                                                                  << pane.Capture();
    }
    // Into MAIN with a double click, then the TI92 dir button by mouse: the listing is read
    // again and the panel opens on the folders.
    OpenCalculatorsMain(pane);
    ClickCell(pane, 39, 9);
    ASSERT_TRUE(pane.WaitFor("MANY      DIR      30")) << pane.Capture();
    EXPECT_EQ(pane.Capture().find("<TI92>:\\MAIN"), std::string::npos) << pane.Capture();
    ClickCell(pane, 39, 21);
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    const std::string shown = pane.Capture();
    EXPECT_NE(shown.find(std::string(kTitleLine) + "\n" + kCreditLine + "\n"), std::string::npos)
        << shown;
    ExpectRestored(pane);
}

// A CALC_MODEL word that names no model is said on the status line once the program is up,
// and AUTO stands in: the directory finds the TI-89 the built-in calculator plays.
TEST_F(Tmux, AModelWordThatNamesNoneIsSaidAtStartAndAutoFindsTheCalculator) {
    TmuxPane pane(
        PaneSetup().Program("LPT1_DEVICE=virtual\nCALC_MODEL=TI83\nVIRTUAL_CALC_MODEL=TI89\n"));
    ASSERT_TRUE(
        pane.WaitFor("CALC_MODEL=TI83 is not AUTO|TI92|TI92PLUS|V200|TI89|TI89T: AUTO used"))
        << pane.Capture();
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("<TI89>")) << pane.Capture();
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    ExpectRestored(pane);
}

// The file browser on a real folder: Load opens it where the program started; a double click
// goes down into a folder with a UTF-8 name, one on ".." back up; Exit gives the main screen back.
TEST_F(Tmux, FileBrowserGoesDownByDoubleClickAndBackByItsParentEntry) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n"));
    ASSERT_TRUE(pane.WaitFor("<TI92>")) << pane.Capture();
    const std::filesystem::path folder = pane.Folder() / "\u00c4nnchen's programs";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "inner.92p") << "**TI92**";
    pane.Keys("l");
    // "..", the log folder "kelmo", then the new folder on the list's third row.
    ASSERT_TRUE(pane.WaitFor("\u00c4nnchen's p\u00bb    (DIR)")) << pane.Capture();
    EXPECT_TRUE(pane.WaitFor("Load a TI92 archive")) << pane.Capture();
    const auto double_click = [&pane](int column, int row) {
        pane.Bytes(SgrMouse(column, row, true) + SgrMouse(column, row, false) +
                   SgrMouse(column, row, true) + SgrMouse(column, row, false));
    };
    double_click(24, 7);
    ASSERT_TRUE(pane.WaitFor("\u2190nchen's programs/*.92?")) << pane.Capture();
    EXPECT_TRUE(pane.WaitFor("inner.92p")) << pane.Capture();
    double_click(24, 5);
    ASSERT_TRUE(pane.WaitFor("\u00c4nnchen's p\u00bb    (DIR)")) << pane.Capture();
    EXPECT_EQ(pane.Capture().find("programs/*.92?"), std::string::npos) << pane.Capture();
    pane.Keys("x");
    ASSERT_TRUE(pane.Until([&] { return pane.Capture().find("Load a TI92") == std::string::npos; }))
        << pane.Capture();
    EXPECT_NE(pane.Capture().find("<TI92>"), std::string::npos) << pane.Capture();
    pane.Keys("x");
    EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

// The left button held while the pointer moves to a cell.
std::string SgrDrag(int column, int row) {
    return "\x1b[<32;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + "M";
}

// Drags over the calculator's MAIN: five lines in one burst, five more upwards in a single jump,
// then down and back at a hand's slow pace; every line crossed counts as entered.
TEST_F(Tmux, DragSelectsEveryLineCrossedAtAnyPace) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\nTI_AUTO_DIR=ON\n"));
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR      13")) << pane.Capture();
    OpenCalculatorsMain(pane);
    pane.Bytes(SgrMouse(60, 2, true) + SgrDrag(61, 3) + SgrDrag(61, 4) + SgrDrag(60, 5) +
               SgrDrag(60, 6) + SgrMouse(60, 6, false));
    ASSERT_TRUE(pane.WaitFor("  5 files")) << pane.Capture();
    pane.Bytes(SgrMouse(60, 11, true) + SgrDrag(60, 7) + SgrMouse(60, 7, false));
    ASSERT_TRUE(pane.WaitFor(" 10 files")) << pane.Capture();
    pane.Bytes(SgrMouse(62, 12, true));
    for (int row = 13; row <= 14; ++row) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pane.Bytes(SgrDrag(62, row));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pane.Bytes(SgrDrag(62, 13) + SgrMouse(62, 13, false));
    ASSERT_TRUE(pane.WaitFor(" 12 files")) << "12 and 13 on, 14 on and off\n" << pane.Capture();
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

TEST_F(Tmux, ProgramWithItsDefaultPortAbsentSaysSoAndEnds) {
    TmuxPane pane(PaneSetup().Program("COM3_DEVICE=\nDEFAULT_PORT=3\n"));
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=1")) << pane.Capture();
    // On standard error, which is the terminal again once the program has given it back.
    const std::string shown = pane.Tmux("capture-pane -p -J");
    EXPECT_NE(shown.find("kelmo: [INI] DEFAULT_PORT : selected port unavailable (COM3): COM3_DEVICE "
                         "in kelmo!.ini names no device; set COM3_DEVICE in kelmo!.ini to the "
                         "device behind COM3 (or to virtual), or DEFAULT_PORT to another port\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(pane.Log().find("DEFAULT_PORT"), std::string::npos);
    ExpectRestored(pane);
}

// The calculator's folder MAIN opened by a double click, its "about" fetched into the
// archive's MAIN and sent back under the name "copy" through the rename question.
void FetchAboutAndSendItBackAsCopy(TmuxPane& pane) {
    const auto click = [&](int column, int row) { ClickCell(pane, column, row); };
    OpenCalculatorsMain(pane);
    click(60, 2);  // "about"
    ASSERT_TRUE(pane.WaitFor("1 file")) << pane.Capture();
    click(32, 3);
    ASSERT_TRUE(pane.WaitFor("  about     TEXT")) << pane.Capture();
    click(5, 2);
    click(46, 3);
    ASSERT_TRUE(pane.WaitFor("Variable \"about\" already exists.")) << pane.Capture();
    pane.Keys("r");
    ASSERT_TRUE(pane.WaitFor("New name for \"about\" :")) << pane.Capture();
    pane.Keys("copy Enter");
    ASSERT_TRUE(pane.WaitFor("copy      TEXT")) << pane.Capture();
}

// The program on the virtual TI-92: a variable fetched with the mouse and sent back under a
// new name, which the calculator's fresh listing then shows.
TEST_F(Tmux, FetchAVariableAndSendItBackUnderANewName) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n"));
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << pane.Capture();
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR")) << pane.Capture();
    ASSERT_NO_FATAL_FAILURE(FetchAboutAndSendItBackAsCopy(pane));
    EXPECT_NE(pane.Capture().find("<TI92>:\\MAIN"), std::string::npos) << pane.Capture();

    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("Archive not saved. Quit now ?")) << pane.Capture();
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

// With the keyboard alone, in a terminal that never sends a mouse report: the directory read,
// a folder opened, two variables selected, fetched, and saved from the archive as a group file.
TEST_F(Tmux, KeyboardAloneFetchesTwoVariablesAndSavesThem) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n").Env("LANG=C.UTF-8 TERM=vt220"));
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << pane.Capture();
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR")) << pane.Capture();
    pane.Keys("Tab Enter");
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\MAIN")) << pane.Capture();
    pane.Keys("Down Space Down Space");
    ASSERT_TRUE(pane.WaitFor("  2 files")) << pane.Capture();
    pane.Keys("'<'");
    ASSERT_TRUE(pane.WaitFor("  notes     TEXT")) << pane.Capture();
    EXPECT_NE(pane.Capture().find("  about     TEXT"), std::string::npos) << pane.Capture();
    pane.Keys("Left +");  // the fetch cleared the selection: both fetched, selected to be saved
    ASSERT_TRUE(pane.WaitFor("  2 files")) << pane.Capture();

    pane.Keys("s");
    ASSERT_TRUE(pane.WaitFor("Save a TI92 archive")) << pane.Capture();
    pane.Keys("g");
    ASSERT_TRUE(pane.WaitFor("Name of group file :")) << pane.Capture();
    pane.Keys("pair Enter");
    ASSERT_TRUE(pane.Until([&] { return !pane.FileText("pair.92g").empty(); })) << pane.Capture();
    const std::string file = pane.FileText("pair.92g");
    EXPECT_EQ(file.substr(0, 8), "**TI92**");
    EXPECT_NE(file.find("about"), std::string::npos);
    EXPECT_NE(file.find("notes"), std::string::npos);
    ASSERT_TRUE(pane.WaitFor("  2 vars saved")) << pane.Capture();
    pane.Keys("Space");
    ASSERT_TRUE(pane.WaitFor("pair:\\MAIN")) << pane.Capture();

    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << "saved: no question\n" << pane.Capture();
    ExpectRestored(pane);
}

// Where the text first shows in the pane: its column (in cells) and row.
std::optional<std::pair<int, int>> CellOf(const std::string& capture, const std::string& text) {
    std::istringstream lines(capture);
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row) {
        const size_t at = line.find(text);
        if (at == std::string::npos) continue;
        int column = 0;
        for (size_t i = 0; i < at; ++i)
            column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
        return std::pair{column, row};
    }
    return std::nullopt;
}

// A backup saved through the browser's Backup button, the calculator changed (a variable sent
// to it under a new name), then the backup file loaded back: the calculator holds what it held.
TEST_F(Tmux, ABackupSavedThroughTheBrowserAndLoadedBackRestoresTheCalculator) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\nTI_AUTO_DIR=ON\n"));
    const auto click = [&](int column, int row) { ClickCell(pane, column, row); };
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR      13")) << pane.Capture();
    pane.Keys("s");
    ASSERT_TRUE(pane.WaitFor("Separate")) << pane.Capture();
    pane.Keys("b");
    ASSERT_TRUE(pane.WaitFor("Name of backup file :")) << pane.Capture();
    pane.Keys("b a c k Enter");
    ASSERT_TRUE(pane.Until([&] { return !pane.FileText("back.92b").empty(); }));
    EXPECT_EQ(pane.FileText("back.92b").substr(0, 8), "**TI92**");

    ASSERT_NO_FATAL_FAILURE(FetchAboutAndSendItBackAsCopy(pane));
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR      14")) << pane.Capture();

    // The Load asks first: Esc sends nothing, Y sends the backup and the panel shows the result.
    const auto load_backup = [&] {
        pane.Keys("l");
        ASSERT_TRUE(pane.WaitFor("back.92b")) << pane.Capture();
        const auto file = CellOf(pane.Capture(), "back.92b");
        ASSERT_TRUE(file.has_value());
        click(file->first, file->second);
        pane.Keys("l");
        ASSERT_TRUE(pane.WaitFor("It replaces the calculator's whole memory.")) << pane.Capture();
        EXPECT_NE(pane.Capture().find(" Send backup "), std::string::npos) << pane.Capture();
    };
    ASSERT_NO_FATAL_FAILURE(load_backup());
    pane.Keys("Escape");
    ASSERT_TRUE(pane.Until([&] { return pane.Capture().find("whole memory") == std::string::npos; }))
        << pane.Capture();
    EXPECT_NE(pane.Capture().find("MAIN      DIR      14"), std::string::npos) << pane.Capture();
    ASSERT_NO_FATAL_FAILURE(load_backup());
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR      13")) << pane.Capture();
    EXPECT_NE(pane.Capture().find("about     TEXT    254"), std::string::npos)
        << "the archive as it was\n"
        << pane.Capture();

    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("Archive not saved. Quit now ?")) << pane.Capture();
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Two programs on one serial cable: the second is told who holds the device, the first goes on
// reading the calculator as if nothing had happened.
TEST_F(Tmux, SecondProgramOnTheSameSerialDeviceIsTurnedAwayAndTheFirstGoesOn) {
    // A small memory, so that the listing is quick however busy the machine.
    test::TempDir dir;
    calc::CalcMemory memory;
    memory.folders.push_back({"games", {{"tetris", var_type::kProgram, {0, 0, 1, 2}}}});
    ASSERT_TRUE(Disk().WriteFile(dir / "small.img", calc::EncodeImage(memory), Replace::Allowed));
    test::VcalcProcess vcalc({"--memory", dir / "small.img"});
    const std::string device = vcalc.FirstLine();
    ASSERT_FALSE(device.empty());
    const std::string ini = "COM1_DEVICE=" + device + "\nDEFAULT_PORT=1\n";
    TmuxPane first(PaneSetup().Program(ini));
    ASSERT_TRUE(first.WaitFor("<TI92>:\\")) << first.Capture();
    first.Keys("t");
    ASSERT_TRUE(first.WaitFor("GAMES     DIR")) << first.Capture();
    OpenCalculatorsMain(first);
    TmuxPane second(PaneSetup().Program(ini));
    ASSERT_TRUE(second.WaitFor("<TI92>:\\")) << second.Capture();
    second.Keys("t");
    EXPECT_TRUE(second.WaitFor("Error : COM1 " + device + " busy: kelmo (pid " +
                               Trimmed(first.Pid()) + ") is using it"))
        << second.Capture();
    second.Keys("Enter");
    second.Keys("x");
    EXPECT_TRUE(second.WaitFor("KELMO_EXIT=0")) << second.Capture();

    first.Keys("t");
    ASSERT_TRUE(first.WaitFor("GAMES     DIR")) << first.Capture();
    EXPECT_EQ(first.Capture().find("<TI92>:\\MAIN"), std::string::npos) << first.Capture();
    EXPECT_EQ(first.Capture().find("Error"), std::string::npos) << first.Capture();
    first.Keys("x");
    EXPECT_TRUE(first.WaitFor("KELMO_EXIT=0")) << first.Capture();
}

// The program waits on the terminal and the serial device together: an ESC typed during a fetch
// paced at 9600 baud (a variable of half a minute) ends it at once.
TEST_F(Tmux, EscEndsAPacedSerialFetchAtOnce) {
    test::TempDir dir;
    calc::CalcMemory memory;
    memory.folders[0].variables.push_back(
        {"long", var_type::kText, std::vector<uint8_t>(30'000, 0x20)});
    ASSERT_TRUE(Disk().WriteFile(dir / "long.img", calc::EncodeImage(memory), Replace::Allowed));
    test::VcalcProcess vcalc({"--pace", "--memory", dir / "long.img"});
    const std::string device = vcalc.FirstLine();
    ASSERT_FALSE(device.empty());
    TmuxPane pane(
        PaneSetup().Program("COM1_DEVICE=" + device + "\nDEFAULT_PORT=1\nTI_AUTO_DIR=ON\n"));
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR       1")) << pane.Capture();
    OpenCalculatorsMain(pane);
    ClickCell(pane, 60, 2);
    ASSERT_TRUE(pane.WaitFor("1 file")) << pane.Capture();
    ClickCell(pane, 32, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor("ESC pressed")) << pane.Capture();
    pane.Keys("Enter");
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

// Braille dots stand where the page was: U+2801 to U+28FF (not the blank U+2800) and no
// main screen.
bool ShowsBraillePicture(const std::string& shown) {
    if (shown.find("<TI92>") != std::string::npos) return false;
    for (size_t i = 0; i + 2 < shown.size(); ++i) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(shown[i + k]); };
        if (b(0) == 0xE2 && b(1) >= 0xA0 && b(1) <= 0xA3 && !(b(1) == 0xA0 && b(2) == 0x80))
            return true;
    }
    return false;
}

// The virtual TI-92's screen captured, saved by a click on the drawn Save button, the file
// browser and the name question, and the program left: the file holds that screen.
TEST_F(Tmux, CaptureTheCalculatorsScreenSaveItAsABmpAndQuit) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n"));
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << pane.Capture();
    pane.Keys("d");
    ASSERT_TRUE(pane.WaitUntilShown(ShowsBraillePicture)) << pane.Capture();
    // The frame fills the 80 x 25 cells: Save's caption, pixels 32 to 95 of rows 184 to 191,
    // shows in columns 8 to 23 of row 23.
    ClickCell(pane, 15, 23);
    ASSERT_TRUE(pane.WaitFor("Save screen bitmap as BMP")) << pane.Capture();
    pane.Keys("s");
    ASSERT_TRUE(pane.WaitFor("Name of BMP file :")) << pane.Capture();
    pane.Keys("shot Enter");
    ASSERT_TRUE(pane.WaitUntilShown([](const std::string& shown) {
        return shown.find("Name of BMP file") == std::string::npos;
    })) << pane.Capture();
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    const calc::ScreenBitmap screen = calc::DrawScreen(calc::DemoMemory());
    const std::vector<uint8_t> expected = BmpFileBytes(240, 128, screen);
    EXPECT_TRUE(pane.FileText("shot.bmp") == std::string(expected.begin(), expected.end()));
    ExpectRestored(pane);
}

// A TEXT variable fetched from the virtual TI-92, edited (a line typed, stored with F9),
// written to a TXT file with F2, with the terminal's cursor at the editor's cell; the file then
// imported with Load Txt and sent to the calculator.
TEST_F(Tmux, FetchedTextIsEditedExportedImportedAndSentBack) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\nTI_AUTO_DIR=ON\nDEFAULT_MASK=*.TXT\n"));
    const auto click = [&](int column, int row) { ClickCell(pane, column, row); };
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR")) << pane.Capture();
    OpenCalculatorsMain(pane);
    click(60, 2);  // "about"
    ASSERT_TRUE(pane.WaitFor("1 file")) << pane.Capture();
    click(32, 3);
    ASSERT_TRUE(pane.WaitFor("  about     TEXT")) << pane.Capture();
    click(5, 2);
    ASSERT_TRUE(pane.WaitFor("  1 file")) << pane.Capture();

    pane.Keys("e");
    ASSERT_TRUE(pane.WaitFor("ESC-Forget edit")) << pane.Capture();
    EXPECT_NE(pane.Capture().find("This is kelmo's virtual TI-92.¶"), std::string::npos)
        << pane.Capture();
    EXPECT_TRUE(pane.Until([&] { return pane.Cursor() == "1 21,6\n"; })) << pane.Cursor();
    pane.Keys("H i Enter");
    ASSERT_TRUE(pane.WaitFor(" 1:  2")) << pane.Capture();
    EXPECT_TRUE(pane.Until([&] { return pane.Cursor() == "1 21,7\n"; })) << pane.Cursor();
    pane.Keys("F9");
    ASSERT_TRUE(pane.WaitFor("  1 file")) << pane.Capture();
    EXPECT_TRUE(pane.Until([&] { return pane.Cursor().rfind("0 ", 0) == 0; })) << pane.Cursor();

    pane.Keys("e");
    ASSERT_TRUE(pane.WaitFor("Hi¶")) << pane.Capture();
    pane.Keys("F2");
    ASSERT_TRUE(pane.WaitFor("(.TXT added if no extension specified) :")) << pane.Capture();
    pane.Keys("o u t Enter");
    ASSERT_TRUE(pane.Until([&] { return !pane.FileText("out.TXT").empty(); }));
    EXPECT_EQ(pane.FileText("out.TXT").rfind("Hi\r\nThis is kelmo's virtual TI-92.\r\nIt ", 0), 0u)
        << pane.FileText("out.TXT");
    pane.Keys("Escape");
    ASSERT_TRUE(pane.Until([&] { return pane.Cursor().rfind("0 ", 0) == 0; })) << pane.Cursor();

    pane.Keys("l");
    ASSERT_TRUE(pane.WaitFor("out.TXT")) << pane.Capture();
    const auto file = CellOf(pane.Capture(), "out.TXT");
    ASSERT_TRUE(file.has_value());
    click(file->first, file->second);
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("out       TEXT    258")) << pane.Capture();
    click(5, 2);  // "about" off
    const auto out = CellOf(pane.Capture(), "out       TEXT");
    ASSERT_TRUE(out.has_value());
    click(out->first, out->second);
    ASSERT_TRUE(pane.WaitFor("  1 file")) << pane.Capture();
    click(46, 3);
    const auto listed_twice = [&] {
        const std::string shown = pane.Capture();
        const size_t first = shown.find("out       TEXT");
        return first != std::string::npos &&
               shown.find("out       TEXT", first + 1) != std::string::npos;
    };
    ASSERT_TRUE(pane.Until(listed_twice)) << "the calculator's fresh listing holds it\n"
                                           << pane.Capture();
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("Archive not saved. Quit now ?")) << pane.Capture();
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

// Whether a line of the left-hand panel shows the text.
bool InArchivePanel(const std::string& shown, const std::string& text) {
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) < 8) return true;  // after the scroll bar's glyph
    }
    return false;
}

// Reads the calculator's directory, opens its folder MAIN and fetches the TEXT variables on
// the given rows of it ("about" is on row 2, "notes" on row 3) into the archive's folder main.
void FetchTextsFromCalculatorsMain(const TmuxPane& pane,
                                   std::initializer_list<std::pair<int, std::string>> texts) {
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << pane.Capture();
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR")) << pane.Capture();
    OpenCalculatorsMain(pane);
    int selected = 0;
    for (const auto& [row, name] : texts) {
        ClickCell(pane, 60, row);
        ++selected;
        ASSERT_TRUE(pane.WaitFor(std::to_string(selected) + (selected == 1 ? " file " : " files")))
            << pane.Capture();
    }
    ClickCell(pane, 32, 3);
    ASSERT_TRUE(pane.WaitUntilShown([&](const std::string& shown) {
        for (const auto& [row, name] : texts) {
            if (!InArchivePanel(shown, name + std::string(10 - name.size(), ' ') + "TEXT")) {
                return false;
            }
        }
        return shown.find("Get \"") == std::string::npos;
    })) << pane.Capture();
}

// "folder\name" of each variable of a group file, and whether its data is the demo memory's.
std::vector<std::string> GroupHolding(const std::string& bytes) {
    const std::vector<uint8_t> file(bytes.begin(), bytes.end());
    const auto read = ReadTiFile(file);
    if (!read) return {"<not a calculator file>"};
    const calc::CalcMemory demo = calc::DemoMemory();
    std::vector<std::string> names;
    std::string folder;
    for (const TiFileItem& item : read->items) {
        const std::string name = TrimRight(NameText(item.name));
        if (item.IsFolder()) {
            folder = name;
            continue;
        }
        const calc::CalcVariable* v = calc::FindVariable(demo, {folder, name});
        const bool same = v != nullptr && v->data == item.data && item.state == TiItemState::Read;
        names.push_back(folder + "\\" + name + (same ? "" : " (other data)"));
    }
    return names;
}

// Grüße typed in the terminal's UTF-8 into a fetched TEXT, stored with F9 and saved as a group:
// the variable holds the calculator's own codes 47 72 FC DF 65, and the editor shows them as
// the letters typed.
TEST_F(Tmux, TypedUtf8GoesIntoTheTextAsTheCalculatorsCodes) {
    test::TempDir dir;
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n").In(dir.path().string()));
    FetchTextsFromCalculatorsMain(pane, {{2, "about"}});
    if (HasFatalFailure()) return;
    ClickCell(pane, 5, 2);
    ASSERT_TRUE(pane.WaitFor("1 file ")) << pane.Capture();
    pane.Keys("e");
    ASSERT_TRUE(pane.WaitFor("ESC-Forget edit")) << pane.Capture();
    pane.Bytes("Grüße");
    ASSERT_TRUE(pane.WaitFor("GrüßeThis is kelmo's")) << pane.Capture();
    pane.Bytes("€");
    ASSERT_TRUE(pane.WaitFor("The TI-92 has no character \"€\": not typed")) << pane.Capture();
    pane.Keys("F9");
    ASSERT_TRUE(pane.WaitFor("  1 file")) << pane.Capture();
    pane.Keys("s");
    ASSERT_TRUE(pane.WaitFor(" Save a TI92 archive ")) << pane.Capture();
    pane.Keys("g");
    ASSERT_TRUE(pane.WaitFor("Name of group file :")) << pane.Capture();
    pane.Keys("g Enter");
    ASSERT_TRUE(pane.WaitFor("  1 var saved - ")) << pane.Capture();
    const std::string group = test::ShellOutput("cat " + dir / "g.92g");
    const auto read = ReadTiFile(std::vector<uint8_t>(group.begin(), group.end()));
    ASSERT_TRUE(read && read->items.size() == 2) << "main and about";
    const std::vector<uint8_t>& data = read->items[1].data;
    const std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("\x47\x72\xFC\xDF\x65This is kelmo's"), std::string::npos) << text;
    pane.Keys("Enter");
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

// Ended by the system while a fetched variable is not saved: the archive goes into a recovery
// file in the folder the program started in, and the terminal, given back, says where.
TEST_F(Tmux, EndedBySigtermTheUnsavedArchiveGoesIntoARecoveryFile) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n"));
    FetchTextsFromCalculatorsMain(pane, {{2, "about"}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(std::system(("kill -TERM " + pane.Pid()).c_str()), 0);
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=143")) << pane.Capture();
    ExpectRestored(pane);
    std::string recovery;
    for (const auto& entry : std::filesystem::directory_iterator(pane.Folder())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("kelmo-recovery-") && name.ends_with(".92g")) recovery = name;
    }
    ASSERT_EQ(recovery.size(), std::string("kelmo-recovery-YYYYMMDD-HHMMSS.92g").size())
        << pane.Capture();
    std::string shown = pane.Capture();
    std::erase(shown, '\n');  // the line is longer than the pane is wide
    const std::string where = (pane.Folder() / recovery).string();
    EXPECT_NE(shown.find("The archive was not saved; it is in " + where), std::string::npos)
        << shown;
    EXPECT_EQ(GroupHolding(pane.FileText(recovery)), std::vector<std::string>{"main\\about"});
}

// Two variables fetched from the virtual TI-92 and saved as a group file; the program ends
// without a question, starts again in the same folder and loads the file: the same variables.
TEST_F(Tmux, FetchedVariablesSavedAsAGroupComeBackAfterARestart) {
    test::TempDir dir;
    const PaneSetup setup = PaneSetup().Program("LPT1_DEVICE=virtual\n").In(dir.path().string());
    {
        TmuxPane pane(setup);
        FetchTextsFromCalculatorsMain(pane, {{2, "about"}, {3, "notes"}});
        if (HasFatalFailure()) return;
        ClickCell(pane, 5, 2);  // both selected in the archive
        ASSERT_TRUE(pane.WaitFor("1 file ")) << pane.Capture();
        ClickCell(pane, 5, 3);
        ASSERT_TRUE(pane.WaitFor("2 files")) << pane.Capture();
        pane.Keys("s");
        ASSERT_TRUE(pane.WaitFor(" Save a TI92 archive ")) << pane.Capture();
        pane.Keys("g");
        ASSERT_TRUE(pane.WaitFor("Name of group file :")) << pane.Capture();
        pane.Keys("pair Enter");
        ASSERT_TRUE(pane.WaitFor("  2 vars saved - ")) << pane.Capture();
        pane.Keys("Enter");
        ASSERT_TRUE(pane.WaitUntilShown([](const std::string& shown) {
            return shown.find("Saving archive") == std::string::npos;
        })) << pane.Capture();
        pane.Keys("x");
        ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << "saved: no question\n" << pane.Capture();
    }
    EXPECT_EQ(GroupHolding(test::ShellOutput("cat " + dir / "pair.92g")),
              (std::vector<std::string>{"main\\about", "main\\notes"}));

    TmuxPane again(setup);
    ASSERT_TRUE(again.WaitFor("<TI92>:\\")) << again.Capture();
    again.Keys("l");
    ASSERT_TRUE(again.WaitFor(" Load a TI92 archive ")) << again.Capture();
    const auto file = CellOf(again.Capture(), "pair.92g");
    ASSERT_TRUE(file.has_value()) << again.Capture();
    ClickCell(again, file->first, file->second);
    ASSERT_TRUE(again.WaitFor("pair.92g : TI92 file v1.0")) << again.Capture();
    again.Keys("l");
    ASSERT_TRUE(again.WaitFor("pair:\\")) << again.Capture();
    // The archive at its list of folders: main with its two variables. The double click that
    // opens it comes once the click in the browser can no longer pair with it.
    ASSERT_TRUE(again.WaitFor("MAIN      DIR       2")) << again.Capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    again.Bytes(SgrMouse(10, 1, true) + SgrMouse(10, 1, false) + SgrMouse(10, 1, true) +
                SgrMouse(10, 1, false));
    ASSERT_TRUE(again.WaitUntilShown([](const std::string& shown) {
        return InArchivePanel(shown, "about     TEXT") && InArchivePanel(shown, "notes     TEXT");
    })) << again.Capture();
    again.Keys("x");
    ASSERT_TRUE(again.WaitFor("KELMO_EXIT=0")) << "loaded: no question\n" << again.Capture();
}

// The program in each of its states meets the signals that end or stop it: idle on the main
// screen, in a dialog, and in the middle of a link operation (a search that goes on, pass after
// pass, against a line that is dead).
struct ProgramState {
    const char* name;
    const char* ini;
    const char* keys;    // what brings the program there from its main screen
    const char* marker;  // what the screen shows there
};
const ProgramState kProgramStates[] = {
    {"idle", "LPT1_DEVICE=virtual\n", "", "<TI92>:\\"},
    {"in a dialog", "LPT1_DEVICE=virtual\n", "p", "Choose I/O port"},
    {"mid-transfer", "LPT1_DEVICE=virtual\nTI_SEARCH_MAX=200\nVIRTUAL_TI92_FAULT=cut 1 0\n", "t",
     "Searching TI92... Pass"},
};

void BringTo(const TmuxPane& pane, const ProgramState& state) {
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << state.name << "\n" << pane.Capture();
    if (*state.keys) pane.Keys(state.keys);
    ASSERT_TRUE(pane.WaitFor(state.marker)) << state.name << "\n" << pane.Capture();
}

TEST_F(Tmux, EndingSignalsInEveryStateRestoreTheTerminal) {
    const struct {
        const char* signal;
        int exit_status;
    } signals[] = {{"TERM", 143}, {"HUP", 129}, {"INT", 130}, {"QUIT", 131}};
    for (const ProgramState& state : kProgramStates) {
        for (const auto& s : signals) {
            TmuxPane pane(PaneSetup().Program(state.ini));
            BringTo(pane, state);
            const std::string kill = "kill -" + std::string(s.signal) + " " + pane.Pid();
            ASSERT_EQ(std::system(kill.c_str()), 0);
            EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=" + std::to_string(s.exit_status)))
                << state.name << " " << s.signal << "\n" << pane.Capture();
            ExpectRestored(pane);
        }
    }
}

// The ending signals in the middle of a fetch paced at 9600 baud, with a variable fetched before
// it and not saved: the terminal is restored, and the recovery file holds that variable and
// nothing of the one half received.
TEST_F(Tmux, EndingSignalsInTheMiddleOfAFetchKeepOnlyWholeVariables) {
    test::TempDir dir;
    calc::CalcMemory memory;
    memory.folders[0].variables.push_back({"short", var_type::kText, {0, 0, 0, 3, 1, 0, 0xE0}});
    memory.folders[0].variables.push_back(
        {"long", var_type::kText, std::vector<uint8_t>(30'000, 0x20)});
    ASSERT_TRUE(Disk().WriteFile(dir / "two.img", calc::EncodeImage(memory), Replace::Allowed));
    const struct {
        const char* signal;
        int exit_status;
    } signals[] = {{"TERM", 143}, {"HUP", 129}, {"INT", 130}, {"QUIT", 131}};
    for (const auto& s : signals) {
        test::VcalcProcess vcalc({"--pace", "--memory", dir / "two.img"});
        const std::string device = vcalc.FirstLine();
        ASSERT_FALSE(device.empty());
        TmuxPane pane(
            PaneSetup().Program("COM1_DEVICE=" + device + "\nDEFAULT_PORT=1\nTI_AUTO_DIR=ON\n"));
        ASSERT_TRUE(pane.WaitFor("MAIN      DIR       2")) << pane.Capture();
        OpenCalculatorsMain(pane);
        const auto fetch = [&](const std::string& row) {
            const auto cell = CellOf(pane.Capture(), row);
            ASSERT_TRUE(cell.has_value()) << pane.Capture();
            ClickCell(pane, cell->first, cell->second);
            ASSERT_TRUE(pane.WaitFor("1 file ")) << pane.Capture();
            ClickCell(pane, 32, 3);
        };
        fetch("short     TEXT");
        ASSERT_TRUE(pane.WaitUntilShown([](const std::string& shown) {
            return InArchivePanel(shown, "short     TEXT") &&
                   shown.find("Get \"") == std::string::npos;
        })) << pane.Capture();
        fetch("long      TEXT");
        ASSERT_TRUE(pane.WaitFor("Get \"")) << pane.Capture();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(std::system(("kill -" + std::string(s.signal) + " " + pane.Pid()).c_str()), 0);
        ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=" + std::to_string(s.exit_status)))
            << s.signal << "\n" << pane.Capture();
        ExpectRestored(pane);
        std::vector<std::string> held;
        for (const auto& entry : std::filesystem::directory_iterator(pane.Folder())) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("kelmo-recovery-")) continue;
            const std::string bytes = pane.FileText(name);
            const auto read = ReadTiFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            ASSERT_TRUE(read.has_value()) << name;
            for (const TiFileItem& item : read->items) {
                if (!item.IsFolder()) held.push_back(TrimRight(NameText(item.name)));
            }
        }
        EXPECT_EQ(held, std::vector<std::string>{"short"}) << s.signal;
    }
}

// Stopped in any state, the program gives the terminal back; continued, it takes it again and
// draws the whole screen anew (the terminal's alternate screen comes back empty), then goes on.
TEST_F(Tmux, StopAndContinueInEveryStateRedrawTheWholeScreen) {
    for (const ProgramState& state : kProgramStates) {
        TmuxPane pane(PaneSetup().Program(state.ini));
        BringTo(pane, state);
        ASSERT_EQ(std::system(("kill -TSTP " + pane.Pid()).c_str()), 0);
        EXPECT_TRUE(pane.WaitForFlags("0 0 0 1\n")) << state.name << " " << pane.Flags();
        EXPECT_EQ(pane.Capture().find(state.marker), std::string::npos) << state.name;
        ASSERT_EQ(std::system(("kill -CONT " + pane.Pid()).c_str()), 0);
        EXPECT_TRUE(pane.WaitForFlags("1 1 1 0\n")) << state.name << " " << pane.Flags();
        EXPECT_TRUE(pane.WaitFor(state.marker)) << state.name << "\n" << pane.Capture();
        const std::string screen = pane.Capture();
        EXPECT_NE(screen.find(kTitleLine), std::string::npos) << state.name << "\n" << screen;
        EXPECT_NE(screen.find("Exit"), std::string::npos) << state.name << "\n" << screen;
        ASSERT_EQ(std::system(("kill -TERM " + pane.Pid()).c_str()), 0);
        EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=143")) << state.name << "\n" << pane.Capture();
        ExpectRestored(pane);
    }
}

// Two hundred resizes in a row, many of them below 80 x 25, and at the end the program shows
// its main screen whole and answers its keys.
TEST_F(Tmux, ProgramOutlivesAStormOfResizes) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\n"));
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << pane.Capture();
    uint32_t seed = 19;
    std::string storm;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int columns = 10 + static_cast<int>((seed >> 8) % 190);
        const int rows = 3 + static_cast<int>((seed >> 20) % 60);
        storm += " resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                 " \\;";
    }
    pane.Tmux(storm + " resize-window -x 100 -y 30");
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << pane.Capture();
    EXPECT_NE(pane.Capture().find(kTitleLine), std::string::npos) << pane.Capture();
    pane.Keys("p");
    EXPECT_TRUE(pane.WaitFor("Choose I/O port")) << pane.Capture();
    pane.Keys("c");  // Cancel
    EXPECT_TRUE(pane.WaitForGone("Choose I/O port")) << pane.Capture();
    pane.Keys("x");
    EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    ExpectRestored(pane);
}

// The calculator's names with escape sequences and control bytes, listed and fetched in a real
// terminal: the terminal sees the calculator's characters (the pictures of the control codes),
// never the bytes; its title, screen and modes stay the program's.
TEST_F(Tmux, HostileNamesFromTheCalculatorNeverReachTheTerminalRaw) {
    test::TempDir dir;
    calc::CalcMemory memory;
    for (const char* name : {"\x1b[2J", "\x1b]0;X\a", "\x1b[?1049l", "a\rb\nc", "\x7f\x9b\xff"}) {
        memory.folders[0].variables.push_back({name, var_type::kString, {0, 0, 0, 3, 1, 0, 0x2D}});
    }
    ASSERT_TRUE(Disk().WriteFile(dir / "hostile.img", calc::EncodeImage(memory), Replace::Allowed));
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\nTI_AUTO_DIR=ON\nVIRTUAL_TI92_MEMORY=" +
                                      dir / "hostile.img" + "\n"));
    const std::string title = pane.Tmux("display -p '#{pane_title}'");
    ASSERT_TRUE(pane.WaitFor("MAIN      DIR       5")) << pane.Capture();
    OpenCalculatorsMain(pane);
    // The whole view selected by a double click on the title row, then fetched.
    pane.Bytes(SgrMouse(60, 0, true) + SgrMouse(60, 0, false) + SgrMouse(60, 0, true) +
               SgrMouse(60, 0, false));
    ClickCell(pane, 31, 3);
    ASSERT_TRUE(pane.WaitFor("█ ◆y")) << "fetched into the archive\n" << pane.Capture();
    const std::string shown = pane.Capture();
    EXPECT_NE(shown.find("⬆[2J"), std::string::npos) << shown;
    EXPECT_NE(shown.find("⬆]0;X␇"), std::string::npos) << shown;
    EXPECT_NE(shown.find("a␍b␊c"), std::string::npos) << shown;
    EXPECT_NE(shown.find("█ a␍b␊c     STR"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kTitleLine), std::string::npos) << "the page was never cleared";
    EXPECT_EQ(pane.Tmux("display -p '#{pane_title}'"), title) << "no title was set";
    EXPECT_EQ(pane.Flags(), "1 1 1 0\n") << "the alternate screen and the modes stay";
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("Archive not saved. Quit now ?")) << pane.Capture();
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
    ExpectRestored(pane);
}

TEST(TerminalLife, NoTerminalOrDumbTerminalIsRefusedBeforeDrawing) {
    const std::string dumb =
        test::ShellOutput(std::string("TERM=dumb ") + KELMO_BINARY + " 2>&1; echo rc=$?");
    EXPECT_NE(dumb.find("TERM is \"dumb\""), std::string::npos) << dumb;
    EXPECT_NE(dumb.find("rc=1"), std::string::npos) << dumb;
    EXPECT_EQ(dumb.find("\x1b["), std::string::npos) << "nothing drawn";
    const std::string none = test::ShellOutput(std::string("TERM=xterm setsid -w ") + KELMO_BINARY +
                                               " </dev/null 2>&1; echo rc=$?");
    EXPECT_NE(none.find("has none (/dev/tty"), std::string::npos) << none;
    EXPECT_NE(none.find("rc=1"), std::string::npos) << none;
}

// The built program's own exit codes: a usage error goes to standard error with code 2.
TEST(TerminalLife, UnknownArgumentBesideKnownOnesIsAUsageError) {
    const std::string bin = KELMO_BINARY;
    const std::string out = test::ShellOutput(bin + " --version --bogus 2>/dev/null; echo rc=$?");
    EXPECT_EQ(out, "rc=2\n") << "nothing on standard output";
    const std::string err = test::ShellOutput(bin + " --bogus --help 2>&1 >/dev/null");
    EXPECT_EQ(err.rfind("kelmo: unknown argument '--bogus'\nUsage: kelmo", 0), 0u) << err;
    EXPECT_EQ(test::ShellOutput(bin + " --version; echo rc=$?"),
              std::string(kTitleLine) + "\nrc=0\n");
}

// Every window a key opens is on the screen before any further input: the program shows what
// it drew before it waits, whichever wait it is (for a key, for the buttons to be up, a delay,
// the link). Each step's keys go in at once; then the pane is only read until the step's text
// shows and the text of the window it closed is gone.
TEST_F(Tmux, EveryWindowAKeyOpensIsShownBeforeAnyFurtherInput) {
    TmuxPane pane(PaneSetup().Program("LPT1_DEVICE=virtual\nJOKE_RANGE=0\n"));
    ASSERT_TRUE(pane.WaitFor("<TI92>:\\")) << pane.Capture();
    std::filesystem::create_directory(pane.Folder() / "sub");
    const struct {
        const char* keys;
        const char* shows;
        const char* gone;  // the window the keys closed, or the screen they left
    } steps[] = {
        {"F1", "the other panel", ""},
        {"Escape", "<TI92>:\\", "the other panel"},
        {"p", "Choose I/O port", ""},
        {"l", "<TI92>:\\", "Choose I/O port"},
        {"l", " Load a TI92 archive ", ""},
        {"k", "Enter new mask :", ""},
        {"Escape", " Load a TI92 archive ", "Enter new mask :"},
        {"n", "Enter folder name :", ""},
        {"Escape", " Load a TI92 archive ", "Enter folder name :"},
        {"Down d", "Delete selected item ?", ""},
        {"n", " Load a TI92 archive ", "Delete selected item ?"},
        {"x", "<TI92>:\\", " Load a TI92 archive "},
        {"s", " Save a TI92 archive ", ""},
        {"x", "<TI92>:\\", " Save a TI92 archive "},
        {"d", "\u2800\u2800\u2800\u2800", "<TI92>:\\"},
        {"s", " Save screen bitmap as BMP ", "\u2800\u2800\u2800\u2800"},
        {"s", "Name of BMP file :", ""},
        {"Escape", "<TI92>:\\", "Name of BMP file :"},
        {"t", "MAIN      DIR      13", ""},
        {"Tab Enter Down Space '<'", "about     TEXT    254  ", "Get \""},
        {"Left Down Space F4", "ESC-Forget edit", ""},
        {"F2", "(.TXT added if no extension specified) :", ""},
        {"Escape", "ESC-Forget edit", "(.TXT added"},
        {"Escape", "<TI92>:\\", "ESC-Forget edit"},
        {"F6", "New name for \"about\" :", ""},
        {"Escape", "<TI92>:\\", "New name for"},
        {"Delete", "Delete all selected variables ?", ""},
        {"n", "<TI92>:\\", "Delete all selected variables ?"},
        {"x", "Archive not saved. Quit now ?", ""},
        {"y", "KELMO_EXIT=0", ""},
    };
    for (const auto& step : steps) {
        pane.Keys(step.keys);
        EXPECT_TRUE(pane.WaitUntilShown([&](const std::string& shown) {
            return shown.find(step.shows) != std::string::npos &&
                   (!*step.gone || shown.find(step.gone) == std::string::npos);
        })) << "after " << step.keys << ": " << step.shows << "\n"
            << pane.Capture();
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace kelmo
