// The USB cable end to end: the program's own commands, full-screen and from the shell, over
// the real SilverLink driver and the real libusb, against an emulated cable whose far end is
// the virtual TI-92.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/backup_file.h"
#include "archive/calc_directory.h"
#include "archive/transfer.h"
#include "archive/variable.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "calc/protocol.h"
#include "capture/screen_capture.h"
#include "cli/run.h"
#include "formats/ti_file.h"
#include "link/cable.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "shell/main_loop.h"
#include "shell/main_screen.h"
#include "tests/cli/cli_rig.h"
#include "tests/cli/kelmo_process.h"
#include "tests/platform/terminal/tmux_pane.h"
#include "tests/rig/calc_rig.h"
#include "tests/usb/silverlink_testbed.h"

namespace kelmo {
namespace {

using Data = std::vector<uint8_t>;

// A calculator with one program of `size` bytes, for a transfer of many USB packets.
calc::CalcMemory MemoryWithBigVariable(size_t size = 65000) {
    calc::CalcMemory memory;
    Data big(calc::kLeadingBytes + size);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13 + i / 251);
    memory.folders[0].variables.push_back({"big", var_type::kProgram, big});
    return memory;
}

// This process as /proc names it to whoever asks who holds a lock.
std::string ThisProcess() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name + " (pid " + std::to_string(getpid()) + ")";
}

const calc::CalcVariable* FindIn(const calc::CalcMemory& memory, std::string_view name) {
    for (const auto& folder : memory.folders) {
        for (const auto& v : folder.variables) {
            if (v.name == name) return &v;
        }
    }
    return nullptr;
}

test::CableFaults UnplugAfter(size_t bytes) {
    test::CableFaults f;
    f.unplug_after_bytes = bytes;
    return f;
}

test::CableFaults Silent() {
    test::CableFaults f;
    f.silent = true;
    return f;
}

test::CableFaults StalledIn() {
    test::CableFaults f;
    f.stall_in = true;
    return f;
}

test::CableFaults PacketsOf(std::function<size_t(size_t)> bytes) {
    test::CableFaults f;
    f.packet_bytes = std::move(bytes);
    return f;
}

// A virtual TI-92 for the far end of the cable, and where the test can reach it.
std::unique_ptr<LinkPeer> MakeCalculator(const calc::CalcMemory& memory, CalcModel model,
                                         calc::VirtualTi92*& seen) {
    auto made = std::make_unique<calc::VirtualTi92>(memory, calc::Faults{}, model);
    seen = made.get();
    return made;
}

class SilverLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::SilverLinkTestbed::InMockEnvironment()) {
            GTEST_SKIP() << "needs libumockdev-preload (LD_PRELOAD), as CTest sets it";
        }
    }
};

// ---- the full-screen program ---------------------------------------------------------------

// A program whose USB port leads through the emulated cable to a virtual TI-92 of its own.
class SilverLinkRig {
  public:
    explicit SilverLinkRig(calc::CalcMemory memory = calc::DemoMemory(),
                           CalcModel model = CalcModel::Ti92)
        : calc(memory), p(calc.program), bed(calc.rig.clock, MakeCalculator(memory, model, ti92)) {
        p.host.usb = MakeSilverLink(p.config.usb_device);
        ReadPortTable(p, p.cable);
        calc.Use(kUsbPort);
    }
    // The program lets go of the cable before the cable goes.
    ~SilverLinkRig() { p.host.usb.reset(); }

    // The status line without its frame of blanks.
    std::string Status() const {
        const std::string row = test::RowText(p.host.text, 24);
        const size_t first = row.find_first_not_of(' ');
        return first == std::string::npos
                   ? ""
                   : row.substr(first, row.find_last_not_of(' ') - first + 1);
    }
    // Runs a command to its end or to the message it waits on.
    template <class Command>
    std::string StatusAfter(Command command) {
        calc.RunUntilWaiting(command);
        return Status();
    }
    // The variable's data as the program fetches it, or nothing on a link error.
    std::optional<Data> Get(std::string_view name, std::string_view folder = "main") {
        VarEntry entry;
        entry.folder = MakeVarName(folder);
        entry.name = MakeVarName(name);
        entry.type = var_type::kProgram;
        bool got = false;
        calc.RunUntilWaiting([&] { got = FindCalculator(p) && GetVariable(p, entry); });
        if (!got) return std::nullopt;
        return Data(entry.data.bytes().begin(), entry.data.bytes().end());
    }

    // Sends main\NAME, a TEXT variable of the five bytes "abcde".
    bool SendAbcde(std::string_view name) {
        VarEntry sent;
        sent.folder = MakeVarName("main");
        sent.name = MakeVarName(name);
        sent.type = var_type::kText;
        sent.size = 5;
        sent.data = CountedBlock(p.devices.heap, 5);
        for (uint8_t i = 0; i < 5; ++i) sent.data[i] = static_cast<uint8_t>('a' + i);
        return FindCalculator(p) && SendVariable(p, sent);
    }

    test::CalcRig calc;
    Program& p;
    calc::VirtualTi92* ti92 = nullptr;  // the calculator behind the cable, which the testbed owns
    test::SilverLinkTestbed bed;
};

TEST_F(SilverLinkTest, ThePortDialogChoosesTheCableAndTheDirectoryComesOverIt) {
    SilverLinkRig rig;
    rig.calc.Use(test::kLpt1);
    rig.calc.rig.Keys("P").Wait(30).Keys("U").Wait(30).Keys("T").Wait(300).Keys("X");
    MainLoop(rig.p);
    EXPECT_EQ(rig.p.cable.selected_port, kUsbPort);
    EXPECT_EQ(PortCaption(rig.p.cable.selected_port).substr(11), "USB   ");
    EXPECT_TRUE(rig.p.calc_dir_valid) << rig.Status();
    EXPECT_EQ(FolderCount(rig.p.calc), static_cast<int>(calc::DemoMemory().folders.size()));
    EXPECT_EQ(rig.bed.Resets(), 2) << "the cable is reset whenever it is opened: at the rig's "
                                      "start and when the dialog chose it again";
}

TEST_F(SilverLinkTest, VariablesBackupAndScreenGoBothWays) {
    SilverLinkRig rig(MemoryWithBigVariable());
    const auto big = rig.Get("big");
    ASSERT_TRUE(big) << rig.Status();
    EXPECT_EQ(*big, FindIn(rig.ti92->memory(), "big")->data);

    ASSERT_TRUE(rig.SendAbcde("fromusb")) << rig.Status();
    ASSERT_NE(FindIn(rig.ti92->memory(), "fromusb"), nullptr);
    EXPECT_EQ(FindIn(rig.ti92->memory(), "fromusb")->data, Data({'a', 'b', 'c', 'd', 'e'}));

    FetchedBackup backup;
    ASSERT_TRUE(FindCalculator(rig.p));
    ASSERT_TRUE(FetchBackup(rig.p, backup).ok()) << rig.Status();
    const Data image = BackupBytes(backup);
    EXPECT_EQ(image, calc::EncodeImage(rig.ti92->memory()));
    rig.ti92->faults() = {};
    ASSERT_TRUE(FindCalculator(rig.p));
    ASSERT_TRUE(SendBackupData(rig.p, image).ok()) << rig.Status();
    EXPECT_EQ(calc::EncodeImage(rig.ti92->memory()), image);

    CountedBlock screen;
    ASSERT_TRUE(FindCalculator(rig.p));
    EXPECT_GT(RequestScreen(rig.p, screen), 0) << rig.Status();
}

// The family speaks the same packets over the USB cable: each model is found from its answer,
// its directory comes folder by folder, and a variable goes both ways, to the archive memory too.
TEST_F(SilverLinkTest, EachModelOfTheFamilyListsGetsAndSendsOverIt) {
    for (const CalcModel model :
         {CalcModel::Ti92Plus, CalcModel::V200, CalcModel::Ti89, CalcModel::Ti89Titanium}) {
        SCOPED_TRACE(Traits(model).name);
        const calc::CalcMemory memory = calc::DemoMemory(model);
        SilverLinkRig rig(memory, model);
        DirectoryCommand(rig.p);
        ASSERT_TRUE(rig.p.calc_dir_valid) << rig.Status();
        EXPECT_EQ(LinkModel(rig.p), model);
        EXPECT_EQ(FolderCount(rig.p.calc), static_cast<int>(memory.folders.size()));

        const auto tetris = rig.Get("tetris", "games");
        ASSERT_TRUE(tetris) << rig.Status();
        EXPECT_EQ(*tetris, FindIn(rig.ti92->memory(), "tetris")->data);

        rig.p.config.send_to_archive = true;
        ASSERT_TRUE(rig.SendAbcde("inflash")) << rig.Status();
        const calc::CalcVariable* stored = FindIn(rig.ti92->memory(), "inflash");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->data, Data({'a', 'b', 'c', 'd', 'e'}));
        EXPECT_EQ(stored->attribute, var_attribute::kArchived);
    }
}

// ---- faults --------------------------------------------------------------------------------

// Pulled out at byte k of a 64 KB get, the cable gives its message, the program keeps nothing
// of the variable, and plugged back the same get works without a restart.
TEST_F(SilverLinkTest, UnpluggedAtAnyByteSaysSoAndWorksAgainOncePluggedBack) {
    SilverLinkRig rig(MemoryWithBigVariable());
    for (const size_t k : {size_t{0}, size_t{3}, size_t{40}, size_t{33'000}}) {
        rig.bed.SetFaults(UnplugAfter(k));
        EXPECT_FALSE(rig.Get("big")) << k;
        EXPECT_EQ(rig.p.cable.fault.substr(0, 19), "USB cable unplugged") << k;
        rig.bed.SetFaults({});
        EXPECT_FALSE(rig.Get("big")) << "still out: " << k;
        EXPECT_EQ(rig.p.cable.fault, "USB cable unplugged: plug it in again") << k;
        rig.bed.Plug();
        const auto big = rig.Get("big");
        ASSERT_TRUE(big) << k << ": " << rig.p.cable.fault;
        EXPECT_EQ(big->size(), calc::kLeadingBytes + 65000u) << k;
    }
}

// The variable selected in the calculator's folder, or none.
VarEntry* Selected(VarList& list, int folder, std::string_view name) {
    for (int slot = 1; slot <= SlotCount(list, folder); ++slot) {
        if (EntryAt(list, folder, slot)->name == MakeVarName(name))
            return EntryAt(list, folder, slot);
    }
    return nullptr;
}

// Transfer to the archive with the cable pulled out half-way: the message, no half variable in
// the archive, and the same transfer whole once the cable is back.
TEST_F(SilverLinkTest, TransferToTheArchiveKeepsNoHalfVariableWhenTheCableIsPulledOut) {
    SilverLinkRig rig(MemoryWithBigVariable());
    DirectoryCommand(rig.p);
    ASSERT_TRUE(rig.p.calc_dir_valid) << rig.Status();
    rig.p.calc.folder = 1;
    VarEntry* big = Selected(rig.p.calc, 1, "big");
    ASSERT_NE(big, nullptr);
    big->selected = true;
    rig.bed.SetFaults(UnplugAfter(30'000));
    EXPECT_EQ(rig.StatusAfter([&] { TransferToArchive(rig.p); }), "Error : USB cable unplugged");
    const int archived = FindEntry(rig.p.archive, kRootTable, MakeVarName("main"));
    EXPECT_TRUE(archived == 0 || Selected(rig.p.archive, archived, "big") == nullptr);

    rig.bed.SetFaults({});
    rig.bed.Plug();
    rig.calc.rig.Now().Key(test::kEnter);
    big->selected = true;
    TransferToArchive(rig.p);
    const int folder = FindEntry(rig.p.archive, kRootTable, MakeVarName("main"));
    ASSERT_NE(folder, 0) << rig.Status();
    const VarEntry* fetched = Selected(rig.p.archive, folder, "big");
    ASSERT_NE(fetched, nullptr) << rig.Status();
    EXPECT_EQ(Data(fetched->data.bytes().begin(), fetched->data.bytes().end()),
              FindIn(rig.ti92->memory(), "big")->data);
    FreeListData(rig.p.archive);
}

TEST_F(SilverLinkTest, CalculatorOffStoppedOrStalledGivesTheLinksOwnMessageAndStaysUsable) {
    struct Case {
        const char* what;
        std::function<void(SilverLinkRig&)> fault;
        std::string message;
    };
    const Case cases[] = {
        {"silent cable", [](SilverLinkRig& r) { r.bed.SetFaults(Silent()); },
         "Error : TI92 not found / not ready"},
        {"calculator off", [](SilverLinkRig& r) { r.ti92->faults().silent = true; },
         "Error : TI92 not found / not ready"},
        {"stops in the middle", [](SilverLinkRig& r) { r.ti92->faults().cut_after_bytes = 30; },
         "Error : time out"},
        {"ESC in a wait",
         [](SilverLinkRig& r) {
             r.bed.SetFaults(Silent());
             r.calc.rig.Now().Wait(30).Key(test::kEsc);
         },
         "Error : ESC pressed"},
    };
    for (const Case& c : cases) {
        SilverLinkRig rig;
        c.fault(rig);
        const uint64_t start = rig.calc.rig.Ticks();
        EXPECT_EQ(rig.StatusAfter([&] { DirectoryCommand(rig.p); }), c.message) << c.what;
        EXPECT_LT(rig.calc.rig.Ticks() - start, 1000u)
            << c.what << ": the time-outs are the link's";
        rig.bed.SetFaults({});
        rig.ti92->faults() = {};
        rig.calc.rig.Now().Key(test::kEnter);
        DirectoryCommand(rig.p);
        EXPECT_TRUE(rig.p.calc_dir_valid) << c.what << ": " << rig.Status();
    }
}

// A stall fails the byte it met at once and is cleared there: a search of one pass fails, and
// the next one gets through, as does a search of two passes.
TEST_F(SilverLinkTest, AStalledEndpointFailsOnePassAndIsCleared) {
    for (const uint16_t passes : {uint16_t{1}, uint16_t{2}}) {
        SilverLinkRig rig;
        rig.p.config.ti_search_max = passes;
        rig.bed.SetFaults(StalledIn());
        const std::string status = rig.StatusAfter([&] { DirectoryCommand(rig.p); });
        if (passes == 2) {
            EXPECT_TRUE(rig.p.calc_dir_valid) << status;
            continue;
        }
        EXPECT_EQ(status, "Error : TI92 not found / not ready");
        rig.calc.rig.Now().Key(test::kEnter);
        DirectoryCommand(rig.p);
        EXPECT_TRUE(rig.p.calc_dir_valid) << rig.Status();
    }
}

TEST_F(SilverLinkTest, NoCableSaysWhereItLookedAndOnePluggedLaterIsFound) {
    SilverLinkRig rig;
    rig.bed.Unplug();
    rig.p.host.usb = MakeSilverLink("auto");
    EXPECT_EQ(rig.StatusAfter([&] { DirectoryCommand(rig.p); }),
              "Error : no USB link cable found (looked for 0451:e001 among 0 USB devices)");
    rig.bed.Plug();
    rig.calc.rig.Now().Key(test::kEnter);
    DirectoryCommand(rig.p);
    EXPECT_TRUE(rig.p.calc_dir_valid) << rig.Status();
}

TEST_F(SilverLinkTest, UsbDevicePicksTheCableByPlaceOrSerialNumber) {
    SilverLinkRig rig;
    const struct {
        std::string selector;
        std::string fault;
    } cases[] = {
        {rig.bed.Place(), ""},
        {test::SilverLinkTestbed::kSerialNumber, ""},
        {"1:99", "no USB link cable 1:99 (found at " + rig.bed.Place() + "); set USB_DEVICE"},
        {"NOSUCHSERIAL",
         "no USB link cable NOSUCHSERIAL (found at " + rig.bed.Place() + "); set USB_DEVICE"},
    };
    for (const auto& c : cases) {
        rig.p.host.usb = MakeSilverLink(c.selector);
        EXPECT_EQ(rig.p.host.usb->Open(), c.fault) << c.selector;
    }
}

// One program per cable: the second is told who has it, as on the other ports.
TEST_F(SilverLinkTest, ASecondProgramIsTurnedAwayWithTheHoldersNameAndProcess) {
    SilverLinkRig rig;
    ASSERT_EQ(rig.p.host.usb->Open(), "");
    const auto second = MakeSilverLink("auto");
    EXPECT_EQ(second->Open(), "USB " + rig.bed.Node() + " busy: " + ThisProcess() + " is using it");
    rig.p.host.usb->Close();
    EXPECT_EQ(second->Open(), "");
}

TEST_F(SilverLinkTest, NoRightsToTheCableNamesTheRuleAndTheGroup) {
    SilverLinkRig rig;
    rig.p.host.usb->Close();
    // The testbed's folders open for everyone (and its sockets, which umockdev's library must
    // reach to stand in for the kernel), the cable's node for root alone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.bed.Root())) {
        if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
        if (entry.is_socket()) chmod(entry.path().c_str(), 0777);
    }
    chmod(rig.bed.Root().c_str(), 0755);
    chmod(rig.bed.NodeFile().c_str(), 0600);
    const auto cable = MakeSilverLink("auto");
    test::OrdinaryUser nobody;
    if (!nobody.Active() ||
        faccessat(AT_FDCWD, rig.bed.NodeFile().c_str(), R_OK, AT_EACCESS) == 0) {
        GTEST_SKIP() << "needs rights that can be dropped";
    }
    EXPECT_EQ(cable->Open(), "USB " + rig.bed.Node() +
                                 ": no access; install the udev rule 60-kelmo-silverlink.rules "
                                 "or join group plugdev and log in again");
}

// ---- fuzzed reads --------------------------------------------------------------------------

// However the cable cuts the calculator's bytes into packets (empty ones among them), the bytes
// arrive whole and in order; noise in their place is a link error, never a crash.
TEST_F(SilverLinkTest, FuzzedPacketsArriveWholeOrFailCleanly) {
    SilverLinkRig rig(MemoryWithBigVariable(8000));
    const Data expected = FindIn(rig.ti92->memory(), "big")->data;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        auto random = std::make_shared<std::mt19937>(seed);
        rig.bed.SetFaults(PacketsOf([random](size_t most) {
            return std::uniform_int_distribution<size_t>(0, most)(*random);
        }));
        const auto got = rig.Get("big");
        ASSERT_TRUE(got) << "seed " << seed << ": " << rig.p.cable.fault;
        EXPECT_EQ(*got, expected) << "seed " << seed;
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        rig.bed.SetFaults({});
        rig.ti92->faults() = {};
        rig.ti92->faults().garbage_bytes = seed * 7;
        rig.ti92->faults().bad_checksums = seed % 2;
        rig.ti92->faults().from_exchange = 1 + seed % 3;
        const auto got = rig.Get("big");
        if (got)
            EXPECT_EQ(*got, expected) << "seed " << seed;
        else
            EXPECT_NE(rig.p.cable.link_error, link_error::kNone) << "seed " << seed;
    }
}

// ---- the shell's commands --------------------------------------------------------------------

// `kelmo CMD --port USB` in-process on the virtual clock, through the emulated cable.
class SilverLinkCommands {
  public:
    explicit SilverLinkCommands(calc::CalcMemory memory = calc::DemoMemory())
        : bed(rig.clock, MakeCalculator(memory, CalcModel::Ti92, ti92)) {}
    ~SilverLinkCommands() { rig.host.usb.reset(); }
    int Run(std::vector<std::string_view> words) {
        words.insert(words.end(), {"--port", "USB"});
        return rig.Run(words);
    }

    test::CommandRig rig;
    calc::VirtualTi92* ti92 = nullptr;  // the calculator behind the cable, which the testbed owns
    test::SilverLinkTestbed bed;
};

TEST_F(SilverLinkTest, CommandsRunOverTheCable) {
    SilverLinkCommands usb(MemoryWithBigVariable());
    ASSERT_EQ(usb.Run({"dir"}), cli::kExitOk) << usb.rig.err;
    EXPECT_NE(usb.rig.out.find("main\tbig\tPGRM\t65000\n"), std::string::npos) << usb.rig.out;

    ASSERT_EQ(usb.Run({"get", "main\\big"}), cli::kExitOk) << usb.rig.err;
    const auto file = ReadTiFile(*Disk().ReadFile(usb.rig.File("big.92p")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->items.at(0).data, FindIn(usb.ti92->memory(), "big")->data);

    const Data seven{0, 0, 0, 0, 7};
    const std::vector<TiGroupEntry> entries{{MakeVarName("main"), var_type::kFolder, {}},
                                            {MakeVarName("sent"), var_type::kExpr, seven}};
    ASSERT_TRUE(
        Disk().WriteFile(usb.rig.File("sent.92g"), *WriteGroupFile(entries), Replace::Allowed));
    ASSERT_EQ(usb.Run({"send", "sent.92g"}), cli::kExitOk) << usb.rig.err;
    ASSERT_NE(FindIn(usb.ti92->memory(), "sent"), nullptr);

    ASSERT_EQ(usb.Run({"backup", "b.92b"}), cli::kExitOk) << usb.rig.err;
    const Data image = calc::EncodeImage(usb.ti92->memory());
    ASSERT_EQ(usb.Run({"restore", "b.92b"}), cli::kExitOk) << usb.rig.err;
    EXPECT_EQ(calc::EncodeImage(usb.ti92->memory()), image);

    ASSERT_EQ(usb.Run({"screen", "s.bmp"}), cli::kExitOk) << usb.rig.err;
    EXPECT_EQ(Disk().ReadFile(usb.rig.File("s.bmp"))->size(), 4158u);
}

TEST_F(SilverLinkTest, CommandsLoseNothingWhenTheCableIsPulledOut) {
    SilverLinkCommands usb(MemoryWithBigVariable());
    usb.bed.SetFaults(UnplugAfter(20'000));
    EXPECT_EQ(usb.Run({"get", "main\\big"}), cli::kExitLinkError);
    EXPECT_EQ(usb.rig.err, "kelmo: USB cable unplugged\n");
    EXPECT_FALSE(Disk().Exists(usb.rig.File("big.92p")));
    EXPECT_TRUE(std::filesystem::is_empty(usb.rig.dir.path())) << "no half-written file";

    EXPECT_EQ(usb.Run({"dir"}), cli::kExitLinkError);
    EXPECT_EQ(usb.rig.err,
              "kelmo: no USB link cable found (looked for 0451:e001 among 0 USB devices)\n");
    usb.bed.SetFaults({});
    usb.bed.Plug();
    EXPECT_EQ(usb.Run({"get", "main\\big"}), cli::kExitOk) << usb.rig.err;
}

// The built program in a process of its own finds the cable the same way, and a second one is
// turned away with the first one's name and process.
TEST_F(SilverLinkTest, TheProgramInAProcessOfItsOwnUsesTheCableAndIsTurnedAwayWhenItIsHeld) {
    SystemClock clock;
    test::SilverLinkTestbed bed(clock, std::make_unique<calc::VirtualTi92>(calc::DemoMemory()));
    test::TempDir dir;
    const test::KelmoResult listed = test::RunKelmo(dir.path(), {"dir", "--port", "USB"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("main\t"), std::string::npos) << listed.out;

    const auto holder = MakeSilverLink("auto");
    ASSERT_EQ(holder->Open(), "");
    const test::KelmoResult turned = test::RunKelmo(dir.path(), {"dir", "--port", "USB"});
    EXPECT_EQ(turned.exit_code, cli::kExitLinkError);
    EXPECT_EQ(turned.err,
              "kelmo: USB " + bed.Node() + " busy: " + ThisProcess() + " is using it\n");
}

// The full-screen program in a real terminal, its waits on the cable those of the terminal's
// front end: the directory over the cable, the cable pulled out between two commands and
// plugged back in.
TEST_F(SilverLinkTest, TheProgramInATerminalGoesOnAcrossAnUnplug) {
    if (!test::TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
    SystemClock clock;
    calc::CalcMemory memory;
    memory.folders.push_back({"games", {{"tetris", var_type::kProgram, {0, 0, 1, 2}}}});
    test::SilverLinkTestbed bed(clock, std::make_unique<calc::VirtualTi92>(memory));
    const std::string env = std::string("LANG=C.UTF-8 LD_PRELOAD=") + std::getenv("LD_PRELOAD") +
                            " UMOCKDEV_DIR=" + bed.Root();
    test::TmuxPane pane(test::PaneSetup().Program("DEFAULT_PORT=USB\nJOKE_RANGE=0\n").Env(env));
    ASSERT_TRUE(pane.WaitFor("Port USB")) << pane.Capture();
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("GAMES     DIR")) << pane.Capture();

    bed.Unplug();
    pane.Keys("t");
    ASSERT_TRUE(pane.WaitFor("Error : USB cable unplugged")) << pane.Capture();
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitForGone("Error :")) << pane.Capture();
    bed.Plug();
    pane.Keys("t");
    EXPECT_TRUE(pane.WaitFor("GAMES     DIR")) << pane.Capture();
    pane.Keys("x");
    EXPECT_TRUE(pane.WaitFor("KELMO_EXIT=0")) << pane.Capture();
}

}  // namespace
}  // namespace kelmo
