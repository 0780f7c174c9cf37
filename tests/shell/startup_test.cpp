/*
 * Starts the program from a kelmo!.ini written for each case and checks the state it comes up in.
 * StartUp returns a message when the program cannot go on and nothing otherwise; lesser troubles
 * appear on the status line, row 24. Some tests go on into MainLoop, since a bad port is reported
 * only when it is first used, and others call ShutDown to see that everything is given back. Each
 * rig has a folder of its own, where the file is written before the start.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <tuple>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "link/packet.h"
#include "lists/var_list.h"
#include "platform/headless/headless_frontend.h"
#include "shell/config_file.h"
#include "shell/exit_lines.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "tests/rig/rig.h"
#include "ui/text.h"

namespace kelmo {
namespace {

// Starts the program in its folder with the given kelmo!.ini. The machine's own ports are kept
// out: every port the file does not name is absent.
std::optional<std::string> StartWith(test::TestProgram& rig, std::string ini) {
    // A port the case names keeps its line; the others get an empty one at the end. The text must
    // therefore be empty or end in a line break, or the first key added would run into its last
    // line.
    for (const char* port : {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4"}) {
        const std::string key = std::string(port) + "_DEVICE=";
        if (ini.find(key) == std::string::npos) ini += key + "\n";
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // StartUp reads it.
    std::ofstream(rig.own_dir->path() / "kelmo!.ini") << ini;
    return StartUp(rig.program);
}

class StartupTest : public ::testing::Test {
protected:
    void Start(const std::string& ini) { fatal = StartWith(rig, ini); }
    std::string Status() const { return test::RowText(rig.host.text, 24); }

    test::TestProgram rig;
    Program& p = rig.program;
    std::optional<std::string> fatal;
};

TEST(Startup, DefaultPortLines) {
    // The port is checked for failed starts as well: it is selected even when the message says it
    // is unavailable.
    struct Case {
        const char* ini;
        std::optional<std::string> fatal;
        uint8_t port;
    };
    // The number 10 selects LPT1, which is port 5, while USB can be given by name in either case
    // or as 9. Of two DEFAULT_PORT lines the later one holds, as the case ending in COM3 shows.
    const Case cases[] = {
        {"LPT1_DEVICE=virtual\nDEFAULT_PORT=10\n", std::nullopt, 5},
        {"DEFAULT_PORT=10\n",
         "[INI] DEFAULT_PORT : selected port unavailable (LPT1): LPT1_DEVICE in kelmo!.ini names no "
         "device; set LPT1_DEVICE in kelmo!.ini to the device behind LPT1 (or to virtual), or "
         "DEFAULT_PORT to another port",
         5},
        {"DEFAULT_PORT=USB\n", std::nullopt, 9},
        {"DEFAULT_PORT=9\nUSB_DEVICE=1:4\n", std::nullopt, 9},
        {"USB_DEVICE=\nDEFAULT_PORT=usb\n",
         "[INI] DEFAULT_PORT : selected port unavailable (USB): USB_DEVICE in kelmo!.ini names no "
         "cable; set USB_DEVICE in kelmo!.ini to auto (or to the cable's BUS:ADDRESS or serial "
         "number), or DEFAULT_PORT to another port",
         9},
        {"DEFAULT_PORT=1\nCOM1_DEVICE=virtual\n", std::nullopt, 1},
        {"COM1_DEVICE=virtual\nDEFAULT_PORT=1\nDEFAULT_PORT=3\n",
         "[INI] DEFAULT_PORT : selected port unavailable (COM3): COM3_DEVICE in kelmo!.ini names no "
         "device; set COM3_DEVICE in kelmo!.ini to the device behind COM3 (or to virtual), or "
         "DEFAULT_PORT to another port",
         3},
        {"COM1_DEVICE=virtual\n", std::nullopt, 5},  // no DEFAULT_PORT: nothing is tested
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that no setting or file of the one before is left.
        test::TestProgram rig;
        EXPECT_EQ(StartWith(rig, c.ini), c.fatal) << c.ini;
        EXPECT_EQ(rig.program.cable.selected_port, c.port) << c.ini;
    }
}

TEST_F(StartupTest, SerialDefaultPortShowsOnThePortButton) {
    Start("DEFAULT_PORT=1\nCOM1_DEVICE=virtual\n");
    ASSERT_FALSE(fatal);
    EXPECT_EQ(test::RowText(rig.host.text, 15, 33, 13), "  Port COM1  ");
}

TEST_F(StartupTest, AutoDirReadsTheVirtualCalculatorsDirectory) {
    Start("LPT1_DEVICE=virtual\nTI_AUTO_DIR=ON\n");
    ASSERT_FALSE(fatal);
    EXPECT_TRUE(p.calc_dir_valid);
    EXPECT_GE(FolderCount(p.calc), 1);
    // Folder 0 is the list of folders, so this is the first folder's name, padded with blanks to 8
    // characters.
    EXPECT_EQ(NameText(EntryAt(p.calc, 0, 1)->name), "main    ");
}

TEST_F(StartupTest, WithoutAutoDirTheCalculatorPanelStaysEmpty) {
    Start("LPT1_DEVICE=virtual\n");
    EXPECT_FALSE(p.calc_dir_valid);
    EXPECT_EQ(FolderCount(p.calc), 0);
    EXPECT_TRUE(p.flags.archive_saved);
    EXPECT_EQ(test::RowText(rig.host.text, 0, 26, 25), "   Kelmo! v1.1   01/31/98");
}

TEST_F(StartupTest, DefaultPathBecomesTheCurrentDirectoryAndShutdownComesBack) {
    // Noted before the start, because StartUp itself changes the current directory.
    const std::string start = rig.host.disk.CurrentDirectory();
    ASSERT_TRUE(rig.host.disk.MakeDirectory("calc files"));
    Start("DEFAULT_PATH=calc files/\n");
    // The path is taken from the program's folder, may contain a blank and loses its closing
    // slash.
    EXPECT_EQ(rig.host.disk.CurrentDirectory(), start + "/calc files");
    ShutDown(p);
    EXPECT_EQ(rig.host.disk.CurrentDirectory(), start);
}

TEST_F(StartupTest, TheFileBrowserStartsInTheWorkingFolderWithTheDefaultMask) {
    const std::string start = rig.host.disk.CurrentDirectory();
    ASSERT_TRUE(rig.host.disk.MakeDirectory("ti"));
    // The mask is expected in capitals: "*.92g" in the file becomes "*.92G".
    for (const auto& [ini, path, mask] :
         {std::tuple{"", start, "*.92?"}, {"DEFAULT_PATH=ti\nDEFAULT_MASK=*.92g\n", start + "/ti", "*.92G"}}) {
        Start(ini);
        EXPECT_EQ(p.browser.current_path, path) << ini;
        EXPECT_EQ(p.browser.file_mask, mask) << ini;
        // Only the round with an empty file sets no mask, so only there may the mask change with
        // the model.
        EXPECT_EQ(p.browser.mask_follows_model, std::string_view(ini).empty())
            << "DEFAULT_MASK holds over the calculator's model";
        // Goes back to the first folder; without it the second round would look for "ti" from the
        // wrong place if the first had moved.
        ShutDown(p);
    }
}

TEST_F(StartupTest, MissingDefaultPathStaysAndSaysSo) {
    const std::string start = rig.host.disk.CurrentDirectory();
    Start("DEFAULT_PATH=/no/such/folder\n");
    // A missing folder does not stop the program: it stays where it was and only tells the user.
    EXPECT_EQ(rig.host.disk.CurrentDirectory(), start);
    EXPECT_NE(Status().find("DEFAULT_PATH /no/such/folder not found"), std::string::npos)
        << Status();
}

TEST_F(StartupTest, UnusableMemoryFileFallsBackToTheDemoMemoryAndSaysSo) {
    // Placed in the program's own folder, where the relative name in the configuration finds it.
    std::ofstream(rig.own_dir->path() / "broken.img") << "not a memory image";
    Start("LPT1_DEVICE=virtual\nVIRTUAL_TI92_MEMORY=broken.img\nTI_AUTO_DIR=ON\n");
    EXPECT_NE(Status().find("; demo memory used"), std::string::npos) << Status();
    EXPECT_TRUE(p.calc_dir_valid) << "the demo calculator answers";
}

TEST(Startup, AbsentPortSaysWhichKeyToSetWithOrWithoutTheSearch) {
    for (const char* ini : {"", "SKIP_TI_RESET=YES\n"}) {
        test::TestProgram rig;
        // The t asks for the directory. The x then answers the wait of the error message and does
        // not quit the loop, so the script runs out with the error still shown.
        rig.Keys("t").Wait(1).Keys("x");
        ASSERT_FALSE(StartWith(rig, ini));
        EXPECT_THROW(MainLoop(rig.program), ScriptExhausted);
        const std::string status = test::RowText(rig.host.text, 24);
        EXPECT_NE(status.find("Error : LPT1 absent: set LPT1_DEVICE in kelmo!.ini"),
                  std::string::npos)
            << ini << status;
    }
}

TEST_F(StartupTest, OtherMessagesPassThroughAnAbsentPort) {
    Start("");
    // ShowLinkError waits for a key after writing the message, and with none scripted that wait
    // throws.
    EXPECT_THROW(ShowLinkError(p, "bad checksum in FILE.92P"), ScriptExhausted);
    // The port's fault is still on record, yet the status line carries the message passed in,
    // since it was not a matter of the port.
    EXPECT_EQ(p.cable.fault.substr(0, 11), "LPT1 absent");
    EXPECT_EQ(Status().substr(0, 33), " Error : bad checksum in FILE.92P");
}

TEST_F(StartupTest, ShutdownFreesEverythingAndTheHeapReportIsSilent) {
    // Queued before the start and left there until the loop reads it, as nothing during this start
    // takes a key.
    rig.Keys("x");
    Start("LPT1_DEVICE=virtual\nTI_AUTO_DIR=ON\n");
    MainLoop(p);
    ShutDown(p);
    // Whatever was allocated has been freed. The next check keeps this from passing merely because
    // both totals are 0.
    EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total);
    EXPECT_GT(p.devices.heap.malloc_total, 0);
    EXPECT_EQ(rig.host.video.cursor_shape, CursorShape::Underline);
    EXPECT_FALSE(p.devices.timer.installed);
    // Called after ShutDown, when the totals agree; the console then holds the two closing lines
    // and no report on the heap.
    PrintExitLines(p);
    EXPECT_EQ(rig.console.Text(), std::string(kTitleLine) + "\n" + kCreditLine + "\n");
}

// Lines the file does not understand are passed over and numbers out of range keep the default,
// without a word; whatever the bytes, the program starts on its defaults and the keys it knows.
TEST(Startup, GarbageBinaryAndOutOfRangeLinesKeepTheDefaults) {
    std::string binary;
    // As 151 is odd, 256 steps in a row give each byte value once. The 4096 bytes thus hold all of
    // them 16 times, line breaks and zero bytes included.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 151 + 7) % 256);
    struct Case {
        const char* what;
        std::string ini;
        uint16_t search_max;
        uint16_t parallel_iteration;
    };
    // The defaults are 2 for the search and 8 for the iteration, so a 2 or 8 here means the lines
    // had no effect. A search value of 0 is not the default: it comes from a TI_SEARCH_MAX line
    // with no usable number, while the huge one ends at the top of 16 bits. The NUL case gives its
    // length of 38 because the text would otherwise end at the zero byte.
    const Case cases[] = {
        {"garbage", "\x01\x02\x1b[2J\n=\n==x\n[kelmo]\nTI_SEARCH_MAX\n\r\n\xff\xfe=\xfd\n", 0, 8},
        {"out of range", "PARALLEL_ITERATION=65\nPARALLEL_ITERATION=-1\nDEFAULT_PORT=0\n", 2, 8},
        {"huge number", "TI_SEARCH_MAX=99999999999999999999999\nPARALLEL_ITERATION=$ffffffffff\n",
         0xFFFF, 8},
        {"long line", "TI_SEARCH_MAX=7" + std::string(300, '0') + "\n", 0, 8},
        {"binary", binary + "\nTI_SEARCH_MAX=5\n" + binary, 5, 8},
        {"NUL bytes", std::string("TI_SEARCH_MAX=4\0\nPARALLEL_ITERATION=3\n", 38), 0, 3},
    };
    for (const Case& c : cases) {
        test::TestProgram rig;
        EXPECT_EQ(StartWith(rig, "LPT1_DEVICE=virtual\n" + c.ini), std::nullopt) << c.what;
        EXPECT_EQ(rig.program.config.ti_search_max, c.search_max) << c.what;
        EXPECT_EQ(rig.program.config.parallel_iteration, c.parallel_iteration) << c.what;
        EXPECT_EQ(rig.program.cable.selected_port, 5) << c.what;
        // The notes on a fallback have the form "...; defaults used", so a line without a
        // semicolon carries none.
        EXPECT_EQ(test::RowText(rig.host.text, 24).find(';'), std::string::npos) << c.what;
    }
}

// A kelmo!.ini that is there but cannot be read is named on the status line with the reason;
// the program starts at once on its defaults. A pipe would otherwise block the start for good
// and a link to an endless device would be read until memory runs out.
TEST(Startup, UnreadableConfigurationIsNamedAndTheDefaultsUsed) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::string note;
    };
    // The size case is one byte over the limit. The last one is a link to its own name, which the
    // system gives up following.
    const Case cases[] = {
        {"folder", [](auto& f) { std::filesystem::create_directory(f); }, "not a regular file"},
        {"pipe", [](auto& f) { mkfifo(f.c_str(), 0600); }, "not a regular file"},
        {"endless device",
         [](auto& f) { std::filesystem::create_symlink("/dev/zero", f); }, "not a regular file"},
        {"too large",
         [](auto& f) { std::ofstream(f) << std::string(kMaxConfigBytes + 1, ';'); },
         "larger than 65536 bytes"},
        {"link loop", [](auto& f) { std::filesystem::create_symlink(f.filename(), f); },
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        test::TestProgram rig;
        c.make(rig.own_dir->path() / "kelmo!.ini");
        // Called directly, because StartWith would try to write a file where the case has just put
        // something else.
        EXPECT_EQ(StartUp(rig.program), std::nullopt) << c.what;
        EXPECT_EQ(rig.program.config.ti_search_max, 2) << c.what;
        const std::string status = test::RowText(rig.host.text, 24);
        // Found at position 0, so the note fills the line from its start with nothing before it.
        EXPECT_EQ(status.find(" kelmo!.ini: " + c.note + "; defaults used"), 0u) << status
            << c.what;
    }
}

// A device key naming something that is no serial device, or nothing at all, says so with the
// key to mend when the port is first used; the program goes on.
TEST(Startup, BadDevicePathsNameTheDeviceAndTheReason) {
    // Lives outside the loop, so the file and the pipe are there for all the cases.
    test::TempDir dir;
    std::ofstream(dir / "f") << "x";
    mkfifo((dir / "p").c_str(), 0600);
    struct Case {
        std::string key;
        std::string path;
        std::string error;
    };
    // A plain file and a pipe are turned down as no device. A folder and /dev/null give the
    // system's own reason instead, the latter because it is a device but knows no line settings.
    const Case cases[] = {
        {"COM1", dir / "none", dir / "none" + " not found: connect it or set COM1_DEVICE"},
        {"COM1", dir / "f", dir / "f" + " is not a device; check COM1_DEVICE"},
        {"COM2", dir / "p", dir / "p" + " is not a device; check COM2_DEVICE"},
        {"COM1", dir.path().string(), dir.path().string() + ": Is a directory; check COM1_DEVICE"},
        {"COM1", "/dev/null", "/dev/null: Inappropriate ioctl for device; check COM1_DEVICE"},
        {"LPT1", dir / "f", dir / "f" + " is not a device; check LPT1_DEVICE"},
        {"LPT2", dir.path().string(), dir.path().string() + ": Is a directory; check LPT2_DEVICE"},
        {"LPT1", "/dev/null", "/dev/null: Inappropriate ioctl for device; check LPT1_DEVICE"},
    };
    for (const Case& c : cases) {
        // The fourth character is the port's digit: COM2 gives 2 and LPT2 gives 4 + 2 = 6, as the
        // parallel ports follow the four serial ones.
        const int port = c.key[0] == 'C' ? c.key[3] - '0' : 4 + c.key[3] - '0';
        test::TestProgram rig;
        rig.Keys("t").Wait(1).Keys("x");
        // The start itself succeeds although the device is bad; the error comes with the t, when
        // the port is first used.
        ASSERT_FALSE(StartWith(rig, c.key + "_DEVICE=" + c.path + "\nDEFAULT_PORT=" +
                                        std::to_string(port) + "\n"));
        EXPECT_THROW(MainLoop(rig.program), ScriptExhausted);
        const std::string expected = " Error : " + c.key + " " + c.error;
        const std::string status = test::RowText(rig.host.text, 24);
        // A long path can run past the end of the row, so both sides are cut to the shorter length
        // before they are compared.
        EXPECT_EQ(status.substr(0, expected.size()), expected.substr(0, status.size()))
            << c.key << " " << c.path;
    }
}

// VIRTUAL_TI92_FAULT places a line fault in the built-in calculator's exchanges: here the line
// goes dead as the directory request (the second exchange, after the search's ready check)
// begins. A value that names no fault is said so, and the calculator works.
TEST(Startup, VirtualCalculatorFaultKeyPlacesALineFault) {
    {
        test::TestProgram rig;
        rig.Keys("t").Wait(1).Keys("x");
        // Reads as kind, exchange and byte: cut the line in exchange 2 at byte 0.
        ASSERT_FALSE(StartWith(rig, "LPT1_DEVICE=virtual\nVIRTUAL_TI92_FAULT=cut 2 0\n"));
        EXPECT_THROW(MainLoop(rig.program), ScriptExhausted);
        // The cut line is seen as silence, so the error is a time out and not an absent port.
        EXPECT_EQ(TrimRight(test::RowText(rig.host.text, 24)), " Error : time out");
    }
    test::TestProgram rig;
    // A second rig in the same test: the unknown word is reported, and the directory is read as if
    // no fault had been set.
    ASSERT_FALSE(StartWith(rig, "LPT1_DEVICE=virtual\nVIRTUAL_TI92_FAULT=snip\nTI_AUTO_DIR=ON\n"));
    EXPECT_TRUE(rig.program.calc_dir_valid);
    EXPECT_EQ(TrimRight(test::RowText(rig.host.text, 24)),
              " VIRTUAL_TI92_FAULT snip is not cut, corrupt or delay, exchange, byte");
}

// A model word that names none is said on the status line once the main screen is up; the
// program starts on AUTO and the built-in calculator plays the TI-92.
TEST(Startup, AModelWordThatNamesNoneIsSaidAndTheDefaultUsed) {
    test::TestProgram rig;
    ASSERT_FALSE(StartWith(rig, "LPT1_DEVICE=virtual\nCALC_MODEL=TI83\nTI_AUTO_DIR=ON\n"));
    EXPECT_TRUE(rig.program.calc_dir_valid) << "the TI-92 answers AUTO";
    // AUTO leaves the model to the search, so the one found shows which calculator was played.
    EXPECT_EQ(rig.program.cable.found_model, CalcModel::Ti92);
    EXPECT_EQ(TrimRight(test::RowText(rig.host.text, 24)),
              " CALC_MODEL=TI83 is not AUTO|TI92|TI92PLUS|V200|TI89|TI89T: AUTO used");

    test::TestProgram second;
    // CALC_MODEL is valid here, so the one note on the status line has to come from
    // VIRTUAL_CALC_MODEL, whose list of words has no AUTO.
    ASSERT_FALSE(StartWith(second, "VIRTUAL_CALC_MODEL=TI83\nCALC_MODEL=TI89\n"));
    EXPECT_EQ(second.program.config.virtual_calc_model, CalcModel::Ti92);
    EXPECT_EQ(TrimRight(test::RowText(second.host.text, 24)),
              " VIRTUAL_CALC_MODEL=TI83 is not TI92|TI92PLUS|V200|TI89|TI89T: TI92 used");
}

}  // namespace
}  // namespace kelmo
