#include "shell/startup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "link/packet.h"
#include "lists/var_list.h"
#include "platform/headless/headless_frontend.h"
#include "shell/exit_lines.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "tests/rig/rig.h"

namespace kelmo {
namespace {

// Starts the program in its folder with the given kelmo!.ini. The machine's own ports are kept
// out: every port the file does not name is absent.
std::optional<std::string> StartWith(test::TestProgram& rig, std::string ini) {
    for (const char* port : {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4"}) {
        const std::string key = std::string(port) + "_DEVICE=";
        if (ini.find(key) == std::string::npos) ini += key + "\n";
    }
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
    struct Case {
        const char* ini;
        std::optional<std::string> fatal;
        uint8_t port;
    };
    const Case cases[] = {
        {"LPT1_DEVICE=virtual\nDEFAULT_PORT=9\n", std::nullopt, 5},
        {"DEFAULT_PORT=9\n", "[INI] DEFAULT_PORT : selected port unavailable (LPT1)", 5},
        {"DEFAULT_PORT=1\nCOM1_DEVICE=virtual\n", std::nullopt, 1},
        {"COM1_DEVICE=virtual\nDEFAULT_PORT=1\nDEFAULT_PORT=3\n",
         "[INI] DEFAULT_PORT : selected port unavailable (COM3)", 3},
        {"COM1_DEVICE=virtual\n", std::nullopt, 5},  // no DEFAULT_PORT: nothing is tested
    };
    for (const Case& c : cases) {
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
    const std::string start = rig.host.disk.CurrentDirectory();
    ASSERT_TRUE(rig.host.disk.MakeDirectory("calc files"));
    Start("DEFAULT_PATH=calc files/\n");
    EXPECT_EQ(rig.host.disk.CurrentDirectory(), start + "/calc files");
    ShutDown(p);
    EXPECT_EQ(rig.host.disk.CurrentDirectory(), start);
}

TEST_F(StartupTest, MissingDefaultPathStaysAndSaysSo) {
    const std::string start = rig.host.disk.CurrentDirectory();
    Start("DEFAULT_PATH=/no/such/folder\n");
    EXPECT_EQ(rig.host.disk.CurrentDirectory(), start);
    EXPECT_NE(Status().find("DEFAULT_PATH /no/such/folder not found"), std::string::npos)
        << Status();
}

TEST_F(StartupTest, UnusableMemoryFileFallsBackToTheDemoMemoryAndSaysSo) {
    std::ofstream(rig.own_dir->path() / "broken.img") << "not a memory image";
    Start("LPT1_DEVICE=virtual\nVIRTUAL_TI92_MEMORY=broken.img\nTI_AUTO_DIR=ON\n");
    EXPECT_NE(Status().find("; demo memory used"), std::string::npos) << Status();
    EXPECT_TRUE(p.calc_dir_valid) << "the demo calculator answers";
}

TEST(Startup, AbsentPortSaysWhichKeyToSetWithOrWithoutTheSearch) {
    for (const char* ini : {"", "SKIP_TI_RESET=YES\n"}) {
        test::TestProgram rig;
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
    EXPECT_THROW(ShowLinkError(p, "bad checksum in FILE.92P"), ScriptExhausted);
    EXPECT_EQ(p.cable.fault.substr(0, 11), "LPT1 absent");
    EXPECT_EQ(Status().substr(0, 33), " Error : bad checksum in FILE.92P");
}

TEST_F(StartupTest, ShutdownFreesEverythingAndTheHeapReportIsSilent) {
    rig.Keys("x");
    Start("LPT1_DEVICE=virtual\nTI_AUTO_DIR=ON\n");
    MainLoop(p);
    ShutDown(p);
    EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total);
    EXPECT_GT(p.devices.heap.malloc_total, 0);
    EXPECT_EQ(rig.host.video.cursor_shape, CursorShape::Underline);
    EXPECT_FALSE(p.devices.timer.installed);
    PrintExitLines(p);
    EXPECT_EQ(rig.console.Text(), std::string(kTitleLine) + "\n" + kCreditLine + "\n");
}

}  // namespace
}  // namespace kelmo
