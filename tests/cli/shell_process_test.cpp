// The built kelmo's commands against kelmo-vcalc on a pseudo-terminal: the real serial driver,
// a calculator that outlives each command, and the exit codes a script sees.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <cstring>
#include <fstream>
#include <tuple>

#include "calc/backup_image.h"
#include "formats/ti_file.h"
#include "tests/calc/vcalc_process.h"
#include "tests/cli/kelmo_process.h"
#include "tests/judge/judge.h"
#include "tests/rig/rig.h"

namespace kelmo::test {
namespace {

// A small calculator, so that the serial line's 960 bytes a second make short tests; `big`
// bytes more in a variable math\big.
calc::CalcMemory SmallCalculator(size_t big = 0) {
    calc::CalcMemory memory;
    memory.folders = {{"main", {{"x", var_type::kExpr, {0, 0, 0, 0, 1, 2, 3}}}}};
    if (big > 0) memory.folders.push_back({"math", {{"big", var_type::kMatrix, std::vector<uint8_t>(big, 1)}}});
    return memory;
}

class ShellProcessTest : public ::testing::Test {
protected:
    // kelmo-vcalc on the small calculator with the options given, and the port options that
    // reach it.
    std::vector<std::string> StartCalculator(std::vector<std::string> options = {}, size_t big = 0) {
        return StartCalculatorWith(SmallCalculator(big), std::move(options));
    }
    std::vector<std::string> StartCalculatorWith(const calc::CalcMemory& memory,
                                                 std::vector<std::string> options) {
        EXPECT_TRUE(
            Disk().WriteFile(dir / "calc.mem", calc::EncodeImage(memory), Replace::Allowed));
        options.insert(options.end(), {"--memory", dir / "calc.mem"});
        vcalc_ = std::make_unique<VcalcProcess>(std::move(options));
        const std::string path = vcalc_->FirstLine();
        EXPECT_FALSE(path.empty());
        return {"--port", "COM1", "--device", path};
    }
    KelmoResult Kelmo(std::vector<std::string> words, const std::vector<std::string>& port,
                      int patience_ms = 10'000) {
        words.insert(words.end(), port.begin(), port.end());
        return RunKelmo(dir.path().string(), std::move(words), patience_ms);
    }
    std::vector<uint8_t> Read(std::string_view name) {
        return Disk().ReadFile(dir / name).value_or(std::vector<uint8_t>{});
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::unique_ptr<VcalcProcess> vcalc_;
};

TEST_F(ShellProcessTest, SendThenGetGivesTheVariableBack) {
    const auto port = StartCalculator();
    const std::vector<uint8_t> data{0, 0, 0, 0, 'n', 'e', 'w'};
    const std::vector<TiGroupEntry> entries{{MakeVarName("work"), var_type::kFolder, {}},
                                            {MakeVarName("fresh"), var_type::kString, data}};
    ASSERT_TRUE(Disk().WriteFile(dir / "fresh.92g", *WriteGroupFile(entries), Replace::Allowed));
    const KelmoResult sent = Kelmo({"send", "fresh.92g"}, port);
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    const KelmoResult listed = Kelmo({"dir"}, port);
    EXPECT_NE(listed.out.find("work\tfresh\tSTR\t3\n"), std::string::npos) << listed.out;
    ASSERT_EQ(Kelmo({"get", "work\\fresh", "-o", "."}, port).exit_code, 0);
    const auto back = ReadTiFile(Read("fresh.92s"));
    ASSERT_TRUE(back && back->items.size() == 1);
    EXPECT_EQ(back->items[0].data, data);
    EXPECT_EQ(Kelmo({"send", "fresh.92g"}, port).exit_code, 4);
    const KelmoResult missing = Kelmo({"get", "work\\gone"}, port);
    EXPECT_EQ(missing.exit_code, 5);
    EXPECT_EQ(missing.err, "kelmo: not on the calculator: work\\gone\n");
}

TEST_F(ShellProcessTest, RestoreGivesBackWhatTheBackupHeld) {
    const auto port = StartCalculator();
    const KelmoResult before = Kelmo({"backup", "before.92b"}, port);
    ASSERT_EQ(before.exit_code, 0) << before.err;
    ASSERT_TRUE(Disk().WriteFile(dir / "x.92e",
                                 WriteSingleFile(MakeVarName("main"), MakeVarName("later"), var_type::kExpr,
                                                 std::vector<uint8_t>{0, 0, 0, 0, 1}),
                                 Replace::Allowed));
    ASSERT_EQ(Kelmo({"send", "x.92e"}, port).exit_code, 0);
    const KelmoResult restored = Kelmo({"restore", "before.92b"}, port);
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(Kelmo({"dir"}, port).out.find("later"), std::string::npos);
    const KelmoResult after = Kelmo({"backup", "after.92b"}, port);
    ASSERT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(ReadBackupFile(Read("after.92b"))->data, ReadBackupFile(Read("before.92b"))->data);
}

// A TI-89 keeps no backup image: its backup is a group of every variable, and the restore puts
// each back where it was, an archived one into the archive memory again.
TEST_F(ShellProcessTest, TheRestoreOfATi89sBackupPutsItsVariablesBackInTheirMemory) {
    const auto port = StartCalculator({"--model", "ti89"});
    const auto program = [&](std::vector<uint8_t> data) {
        return Disk().WriteFile(dir / "prog.89p",
                                WriteSingleFile(MakeVarName("games"), MakeVarName("prog"),
                                                var_type::kProgram, data, CalcModel::Ti89),
                                Replace::Allowed);
    };
    ASSERT_TRUE(program({0, 0, 0, 0, 1, 2, 0x12}));
    ASSERT_EQ(Kelmo({"send", "--archive", "prog.89p"}, port).exit_code, 0);
    const KelmoResult before = Kelmo({"backup", "before.89g"}, port);
    ASSERT_EQ(before.exit_code, 0) << before.err;
    ASSERT_TRUE(program({0, 0, 0, 0, 7, 0x12}));
    ASSERT_EQ(Kelmo({"send", "--overwrite", "prog.89p"}, port).exit_code, 0);
    EXPECT_NE(Kelmo({"dir"}, port).out.find("games\tprog\tPGRM\t2\n"), std::string::npos)
        << "changed, in RAM";
    const KelmoResult restored = Kelmo({"restore", "before.89g"}, port);
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_NE(Kelmo({"dir"}, port).out.find("games\tprog\tPGRM\t3\tarchived\n"), std::string::npos);
    ASSERT_EQ(Kelmo({"backup", "after.89g"}, port).exit_code, 0);
    EXPECT_EQ(Read("after.89g"), Read("before.89g"));
}

// A whole backup file of an image that is not this calculator's: kelmo-vcalc refuses it, and
// the restore fails saying so instead of a success with the memory unchanged.
TEST_F(ShellProcessTest, ARestoreTheCalculatorCannotTakeFails) {
    const auto port = StartCalculator();
    ASSERT_TRUE(Disk().WriteFile(dir / "foreign.92b", WriteBackupFile("1.12", std::vector<uint8_t>(1500, 0x41)),
                                 Replace::Allowed));
    const KelmoResult restored = Kelmo({"restore", "foreign.92b"}, port);
    EXPECT_EQ(restored.exit_code, 1);
    EXPECT_EQ(restored.err, "kelmo: backup refused by the calculator: its memory is unchanged\n");
    EXPECT_EQ(Kelmo({"dir"}, port).out, "main\tx\tEXPR\t3\n");
}

TEST_F(ShellProcessTest, DirAndScreen) {
    const auto port = StartCalculator();
    const KelmoResult listed = Kelmo({"dir"}, port);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out, "main\tx\tEXPR\t3\n");
    const KelmoResult shot = Kelmo({"screen", "s.bmp"}, port);
    EXPECT_EQ(shot.exit_code, 0) << shot.err;
    EXPECT_EQ(Read("s.bmp").size(), 4158u);
    const KelmoResult png = Kelmo({"screen", "S.PNG"}, port);
    EXPECT_EQ(png.exit_code, 0) << png.err;
    const std::vector<uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<uint8_t> picture = Read("S.PNG");
    ASSERT_GT(picture.size(), signature.size());
    EXPECT_EQ(std::vector<uint8_t>(picture.begin(), picture.begin() + 8), signature);
}

// The CONT after main\about damaged on the line: the send finds no whole listing to check its
// conflicts against, and sends nothing; the calculator keeps its games\p1.
TEST_F(ShellProcessTest, ASendOnADamagedListingSendsNothing) {
    calc::CalcMemory memory;
    memory.folders = {{"main", {{"about", var_type::kText, {0, 0, 0, 0, 'h', 'i'}}}},
                      {"games", {{"p1", var_type::kProgram, std::vector<uint8_t>(105, 7)}}}};
    const auto port = StartCalculatorWith(memory, {"--fault", "corrupt:3:114"});
    const std::vector<uint8_t> new_p1(45, 1);
    const std::vector<TiGroupEntry> p1{{MakeVarName("games"), var_type::kFolder, {}},
                                       {MakeVarName("p1"), var_type::kProgram, new_p1}};
    ASSERT_TRUE(Disk().WriteFile(dir / "p1-new.92g", *WriteGroupFile(p1), Replace::Allowed));
    const KelmoResult sent = Kelmo({"send", "p1-new.92g"}, port);
    EXPECT_EQ(sent.exit_code, 1);
    EXPECT_EQ(sent.err, "kelmo: unexpected data\n");
    EXPECT_EQ(Kelmo({"dir"}, port).out, "main\tabout\tTEXT\t2\ngames\tp1\tPGRM\t101\n");
}

// Three displays in a row with a wrong checksum (4 s each on the serial line): no picture is
// saved, and the error is told.
TEST_F(ShellProcessTest, AScreenThatKeepsFailingItsChecksumIsNotSaved) {
    const KelmoResult shot = Kelmo({"screen", "s.bmp"}, StartCalculator({"--bad-checksum", "3"}), 40'000);
    EXPECT_EQ(shot.exit_code, 1);
    EXPECT_EQ(shot.err, "kelmo: bad checksum\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"calc.mem"});
}

// A variable fetched and sent back goes to its own folder, not a second copy into main.
TEST_F(ShellProcessTest, AVariableSentBackGoesToItsOwnFolder) {
    calc::CalcMemory memory;
    memory.folders = {{"main", {{"about", var_type::kText, {0, 0, 0, 0, 'h', 'i'}}}},
                      {"games", {{"readme", var_type::kText, {0, 0, 0, 0, 'r', 'e', 'a', 'd'}}}}};
    const auto port = StartCalculatorWith(memory, {});
    ASSERT_EQ(Kelmo({"get", "games\\readme"}, port).exit_code, 0);
    const KelmoResult sent = Kelmo({"send", "--overwrite", "readme.92t"}, port);
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    EXPECT_EQ(Kelmo({"dir"}, port).out, "main\tabout\tTEXT\t2\ngames\treadme\tTEXT\t4\n");
    const KelmoResult placed = Kelmo({"send", "--folder", "work", "readme.92t"}, port);
    ASSERT_EQ(placed.exit_code, 0) << placed.err;
    EXPECT_EQ(Kelmo({"dir"}, port).out,
              "main\tabout\tTEXT\t2\ngames\treadme\tTEXT\t4\nwork\treadme\tTEXT\t4\n");
}

TEST_F(ShellProcessTest, ASilentCalculatorIsALinkError) {
    ASSERT_TRUE(Disk().WriteFile(
        dir / "kelmo!.ini",
        {'T', 'I', '_', 'S', 'E', 'A', 'R', 'C', 'H', '_', 'M', 'A', 'X', '=', '1', '\n'},
        Replace::Allowed));
    const KelmoResult r = Kelmo({"dir"}, StartCalculator({"--silent"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kelmo: TI92 not found / not ready\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(ShellProcessTest, CtrlCEndsAPacedTransferAndLeavesTheCalculatorUsable) {
    auto port = StartCalculator({"--pace"}, 6000);
    std::vector<std::string> words{"get", "math\\big"};
    words.insert(words.end(), port.begin(), port.end());
    KelmoOnTerminal kelmo(dir.path().string(), words);
    ASSERT_TRUE(kelmo.WaitForError("math\\big")) << kelmo.Error();
    kelmo.Signal(SIGINT);
    EXPECT_EQ(kelmo.ExitCode(), 130);
    EXPECT_NE(kelmo.Error().find("kelmo: interrupted"), std::string::npos) << kelmo.Error();
    EXPECT_EQ(Files(), std::vector<std::string>{"calc.mem"});
    // Interrupted in the middle of its data packet, the calculator sends the packet's rest
    // (nothing on a serial line stops it), and the PC does not talk over it: a command started
    // before the packet ends says so clearly, and one a moment later works.
    KelmoResult after = Kelmo({"get", "main\\x"}, port);
    for (int attempt = 0; attempt < 30 && after.exit_code != 0; ++attempt) {
        ASSERT_EQ(after.err, "kelmo: TI92 not found / not ready\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        after = Kelmo({"get", "main\\x"}, port);
    }
    EXPECT_EQ(after.exit_code, 0) << after.err;
}

// A file made under the backup's name while the calculator's memory comes in is kept: the
// command ends with the conflict, naming it, and leaves nothing of its own behind.
TEST_F(ShellProcessTest, AFileMadeDuringAPacedBackupIsKept) {
    auto words = StartCalculator({"--pace"}, 3000);
    words.insert(words.begin(), {"backup", "x.92b"});
    KelmoOnTerminal kelmo(dir.path().string(), words);
    ASSERT_TRUE(kelmo.WaitForError("backup")) << kelmo.Error();
    ASSERT_TRUE(Disk().WriteFile(dir / "x.92b", {'m', 'i', 'n', 'e'}, Replace::Never));
    EXPECT_EQ(kelmo.ExitCode(), 4);
    EXPECT_NE(kelmo.Error().find("kelmo: exists (--overwrite replaces it): x.92b"),
              std::string::npos)
        << kelmo.Error();
    EXPECT_EQ(Read("x.92b"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"calc.mem", "x.92b"}));
}

// Two backups into one name at once, each from a calculator of its own: one is written, the
// other ends with the conflict, and the file is the first one whole.
TEST_F(ShellProcessTest, TwoBackupsIntoOneNameAtOnce) {
    const auto first = StartCalculator({"--pace"}, 1500);
    VcalcProcess other({"--pace", "--memory", dir / "calc.mem"});
    const std::vector<std::string> second{"--port", "COM1", "--device", other.FirstLine()};
    std::vector<std::unique_ptr<KelmoOnTerminal>> runs;
    for (const auto* port : {&first, &second}) {
        std::vector<std::string> words{"backup", "same.92b"};
        words.insert(words.end(), port->begin(), port->end());
        runs.push_back(std::make_unique<KelmoOnTerminal>(dir.path().string(), words));
    }
    for (auto& run : runs) ASSERT_TRUE(run->WaitForError("backup")) << run->Error();
    std::vector<int> codes;
    for (auto& run : runs) codes.push_back(run->ExitCode().value_or(-1));
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 4}));
    const auto backup = ReadBackupFile(Read("same.92b"));
    ASSERT_TRUE(backup);
    EXPECT_TRUE(backup->checksum_ok);
    EXPECT_EQ(Files(), (std::vector<std::string>{"calc.mem", "same.92b"}));
}

TEST_F(ShellProcessTest, UsageErrorsNeedNoCalculator) {
    const KelmoResult r = RunKelmo(dir.path().string(), {"get", "--bogus"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "kelmo: 'get' has no option '--bogus'\nUsage: kelmo get [-o DIR] [--group "
                     "FILE.92g] [--overwrite] (FOLDER\\NAME... | --all)\n");
    EXPECT_EQ(RunKelmo(dir.path().string(), {"help"}).exit_code, 0);
    // No calculator is behind the default port: each of these would be a link error if the
    // cable were opened before the arguments were looked at.
    const KelmoResult gif = RunKelmo(dir.path().string(), {"screen", "s.gif"});
    EXPECT_EQ(gif.exit_code, 2);
    EXPECT_EQ(gif.err, "kelmo: s.gif: the picture's name ends in .png or .bmp\n");
    EXPECT_EQ(RunKelmo(dir.path().string(), {"get", "main\\toolongname"}).exit_code, 2);
    ASSERT_TRUE(Disk().WriteFile(dir / "big.92b",
                                 WriteBackupFile("1.12", std::vector<uint8_t>(256 * 1024, 7)),
                                 Replace::Allowed));
    const KelmoResult big = RunKelmo(dir.path().string(), {"restore", "big.92b"});
    EXPECT_EQ(big.exit_code, 3);
    EXPECT_EQ(big.err, "kelmo: big.92b: holds more than 255 blocks\n");
    for (const std::vector<std::string>& words : {std::vector<std::string>{"-h"},
                                                  {"dir", "-h"},
                                                  {"get", "--bogus", "--help"},
                                                  {"--help", "get"}}) {
        const KelmoResult help = RunKelmo(dir.path().string(), words);
        EXPECT_EQ(help.exit_code, 0) << words.front();
        EXPECT_EQ(help.out.rfind("Usage: kelmo", 0), 0u) << help.out;
    }
}

// Without a command, kelmo is the full-screen program: where it cannot start, it says why on
// standard error, with what to change, and fails.
TEST_F(ShellProcessTest, AFullScreenStartThatCannotGoOnSaysWhyOnStandardError) {
    const char* term = std::getenv("TERM");
    const std::string saved = term ? term : "";
    setenv("TERM", "dumb", 1);
    const KelmoResult r = RunKelmo(dir.path().string(), {});
    if (term)
        setenv("TERM", saved.c_str(), 1);
    else
        unsetenv("TERM");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "kelmo needs a full-screen terminal, and TERM is \"dumb\". Run kelmo in a "
              "terminal such as xterm, GNOME Terminal, kitty or tmux. A script has the "
              "commands instead: 'kelmo help' lists them.\n");
}

// A model word of kelmo!.ini that names none is a warning on standard error, whether or not it
// is a terminal; the command goes on with the default (AUTO finds the built-in TI-92). --model
// stands in for CALC_MODEL, and -q silences the warning.
TEST_F(ShellProcessTest, AModelWordThatNamesNoneIsAWarningAndTheDefaultIsUsed) {
    std::ofstream(dir / "kelmo!.ini") << "CALC_MODEL=TI83\nVIRTUAL_CALC_MODEL=TI92PLUS\n";
    const std::string warning =
        "kelmo: CALC_MODEL=TI83 in kelmo!.ini is not a model "
        "(AUTO|TI92|TI92PLUS|V200|TI89|TI89T): AUTO is used\n";
    const KelmoResult listed = RunKelmo(dir.path().string(), {"dir", "--virtual"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.err, warning);
    EXPECT_NE(listed.out.find("\tarchived"), std::string::npos) << "the TI-92 Plus answers";
    const KelmoResult set =
        RunKelmo(dir.path().string(), {"dir", "--virtual", "--model", "ti92plus"});
    EXPECT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(set.err, "");
    const KelmoResult quiet = RunKelmo(dir.path().string(), {"dir", "--virtual", "-q"});
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// More variables than one group file holds: the directory's count plans the files before
// anything is fetched, and each file is whole, as kelmo and libtifiles both read it.
TEST_F(ShellProcessTest, AGroupOfMoreThan255EntriesIsWrittenAsSeveralFiles) {
    calc::CalcMemory memory;
    memory.folders.clear();
    for (const std::string folder : {"main", "f2", "f3", "f4"}) {
        memory.folders.push_back({folder, {}});
        for (int i = 0; i < 75; ++i) {
            memory.folders.back().variables.push_back(
                {"v" + std::to_string(i), var_type::kExpr, {0, 0, 0, 0, static_cast<uint8_t>(i)}});
        }
    }
    ASSERT_TRUE(Disk().WriteFile(dir / "calc.mem", calc::EncodeImage(memory), Replace::Allowed));
    const std::string ini = "VIRTUAL_TI92_MEMORY=calc.mem\nGET_INTERLEAVE_DELAY=0\n";
    ASSERT_TRUE(Disk().WriteFile(dir / "kelmo!.ini", {ini.begin(), ini.end()}, Replace::Allowed));

    const KelmoResult r =
        RunKelmo(dir.path().string(), {"get", "--all", "--group=all.92g", "--virtual"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
              "kelmo: 304 entries are more than one group file holds (255); writing "
              "all.92g, all-2.92g\n");
    size_t variables = 0;
    for (const std::string name : {"all.92g", "all-2.92g"}) {
        const auto ours = ReadTiFile(Read(name));
        ASSERT_TRUE(ours) << name;
        EXPECT_LE(ours->items.size(), kMaxGroupEntries);
        EXPECT_TRUE(ours->items.front().IsFolder()) << name;
        const auto theirs = TifilesReads(dir / name);
        ASSERT_TRUE(theirs) << name;
        variables += std::stoul(theirs->substr(theirs->find(' ') + 1));
    }
    EXPECT_EQ(variables, 300u);
    const auto second = TifilesReads(dir / "all-2.92g");
    EXPECT_NE(second->find("f4\tv74\t00\t"), std::string::npos) << *second;
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"all-2.92g", "all.92g", "calc.mem", "kelmo!.ini"}));
}

}  // namespace
}  // namespace kelmo::test

namespace kelmo::test {
namespace {

// kelmo screen on the built-in virtual calculator playing each model: AUTO finds it from the
// refused TI-92 request, and the picture is what the model's display shows.
TEST(ScreenProcessTest, TheTi89sPictureIs160By100) {
    for (const auto& [word, width, height] :
         {std::tuple{"TI89", 160, 100}, std::tuple{"TI92PLUS", 240, 128},
          std::tuple{"TI92", 240, 128}}) {
        TempDir dir;
        {
            std::ofstream ini(dir / "kelmo!.ini");
            ini << "VIRTUAL_CALC_MODEL=" << word << "\n";
        }
        const KelmoResult r = RunKelmo(dir.path().string(), {"screen", "--virtual", "s.bmp"});
        ASSERT_EQ(r.exit_code, 0) << word << ": " << r.err;
        std::ifstream bmp(dir / "s.bmp", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(bmp)), {});
        ASSERT_GE(bytes.size(), 26u);
        int32_t w = 0, h = 0;
        std::memcpy(&w, bytes.data() + 18, 4);
        std::memcpy(&h, bytes.data() + 22, 4);
        EXPECT_EQ(w, width) << word;
        EXPECT_EQ(std::abs(h), height) << word;
    }
}

}  // namespace
}  // namespace kelmo::test
