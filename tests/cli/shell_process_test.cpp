// The built kelmo's commands against kelmo-vcalc on a pseudo-terminal: the real serial driver,
// a calculator that outlives each command, and the exit codes a script sees.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "calc/backup_image.h"
#include "formats/ti_file.h"
#include "tests/calc/vcalc_process.h"
#include "tests/cli/kelmo_process.h"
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
        EXPECT_TRUE(Disk().WriteFile(dir / "calc.mem", calc::EncodeImage(memory)));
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
    ASSERT_TRUE(Disk().WriteFile(dir / "fresh.92g", *WriteGroupFile(entries)));
    const KelmoResult sent = Kelmo({"send", "fresh.92g"}, port);
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    const KelmoResult listed = Kelmo({"dir"}, port);
    EXPECT_NE(listed.out.find("work\tfresh\tSTR\t3\n"), std::string::npos) << listed.out;
    ASSERT_EQ(Kelmo({"get", "work\\fresh", "-o", "."}, port).exit_code, 0);
    const auto back = ReadTiFile(Read("fresh.92s"));
    ASSERT_TRUE(back && back->items.size() == 1);
    EXPECT_EQ(back->items[0].data, data);
    EXPECT_EQ(Kelmo({"send", "fresh.92g"}, port).exit_code, 4);
}

TEST_F(ShellProcessTest, RestoreGivesBackWhatTheBackupHeld) {
    const auto port = StartCalculator();
    const KelmoResult before = Kelmo({"backup", "before.92b"}, port);
    ASSERT_EQ(before.exit_code, 0) << before.err;
    ASSERT_TRUE(Disk().WriteFile(dir / "x.92e", WriteSingleFile(MakeVarName("later"), var_type::kExpr,
                                                                std::vector<uint8_t>{0, 0, 0, 0, 1})));
    ASSERT_EQ(Kelmo({"send", "x.92e"}, port).exit_code, 0);
    const KelmoResult restored = Kelmo({"restore", "before.92b"}, port);
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(Kelmo({"dir"}, port).out.find("later"), std::string::npos);
    const KelmoResult after = Kelmo({"backup", "after.92b"}, port);
    ASSERT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(ReadBackupFile(Read("after.92b"))->data, ReadBackupFile(Read("before.92b"))->data);
}

TEST_F(ShellProcessTest, DirAndScreen) {
    const auto port = StartCalculator();
    const KelmoResult listed = Kelmo({"dir"}, port);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out, "main\tx\tEXPR\t3\n");
    const KelmoResult shot = Kelmo({"screen", "s.bmp"}, port);
    EXPECT_EQ(shot.exit_code, 0) << shot.err;
    EXPECT_EQ(Read("s.bmp").size(), 4158u);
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
    ASSERT_TRUE(Disk().WriteFile(dir / "p1-new.92g", *WriteGroupFile(p1)));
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

TEST_F(ShellProcessTest, ASilentCalculatorIsALinkError) {
    ASSERT_TRUE(Disk().WriteFile(dir / "kelmo!.ini", {'T', 'I', '_', 'S', 'E', 'A', 'R', 'C', 'H',
                                                      '_', 'M', 'A', 'X', '=', '1', '\n'}));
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

TEST_F(ShellProcessTest, UsageErrorsNeedNoCalculator) {
    const KelmoResult r = RunKelmo(dir.path().string(), {"get", "--bogus"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "kelmo: 'get' has no option '--bogus'\nUsage: kelmo get [-o DIR] [--group "
                     "FILE.92g] [--overwrite] (FOLDER\\NAME... | --all)\n");
    EXPECT_EQ(RunKelmo(dir.path().string(), {"help"}).exit_code, 0);
}

}  // namespace
}  // namespace kelmo::test
