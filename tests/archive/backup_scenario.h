// The ground of the backup tests: the program with the virtual calculator (playing a model) on
// a port, its view of the PC's packets, files in the program's own folder, and the heap totals
// checked at the end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/memory.h"
#include "lists/var_list.h"
#include "shell/program.h"
#include "tests/rig/calc_rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo::test {

class BackupScenario {
  public:
    using Data = std::vector<uint8_t>;

    BackupScenario(calc::CalcMemory memory, uint8_t port, CalcModel model = CalcModel::Ti92)
        : calc_rig(std::move(memory), model), held(Held()) {
        p.config.joke_range = 0;
        calc_rig.Use(port);
        calc_rig.Calculator().SetTrace([this](const std::string& line) {
            if (line.rfind("PC>", 0) == 0) packets.push_back(TrimRight(line.substr(7, 4)));
        });
    }
    // The panels give back what a test left in them before the totals are compared.
    ~BackupScenario() {
        InitCalcList(p);
        FreeListData(p.archive);
        FreeListRecords(p.archive);
        InitArchiveList(p);
        EXPECT_EQ(Held(), held) << "heap totals";
    }
    BackupScenario(const BackupScenario&) = delete;
    BackupScenario& operator=(const BackupScenario&) = delete;
    int32_t Held() const { return p.devices.heap.malloc_total - p.devices.heap.mfree_total; }

    TestProgram& Script() { return calc_rig.rig.Now(); }
    std::string Status() const { return TrimRight(RowText(p.host.text, kStatusRow, 1, 79)); }
    std::optional<Data> File(const std::string& name) const { return p.host.disk.ReadFile(name); }
    void Put(const std::string& name, const Data& bytes) {
        ASSERT_TRUE(p.host.disk.WriteFile(name, bytes, Replace::Allowed));
    }
    // The message a command shows while it waits for the user to read it.
    template <class Command>
    std::string MessageOf(Command command) {
        EXPECT_TRUE(calc_rig.RunUntilWaiting(command));
        return Status();
    }
    template <class Command>
    std::string MessageOf(Command command, std::string_view arg) {
        return MessageOf([&] { command(p, arg); });
    }
    // How many packets with that command the PC sent.
    size_t Sent(std::string_view command) const {
        return static_cast<size_t>(std::count(packets.begin(), packets.end(), command));
    }
    const calc::CalcMemory& Memory() { return calc_rig.Calculator().memory(); }

    CalcRig calc_rig;
    Program& p = calc_rig.program;
    const int32_t held;
    std::vector<std::string> packets;
};

}  // namespace kelmo::test
