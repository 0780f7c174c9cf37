// The program's real serial driver against kelmo-vcalc: termios on one end of its
// pseudo-terminal, the calculator on the other.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "archive/backup.h"
#include "archive/calc_directory.h"
#include "archive/link_context.h"
#include "calc/backup_image.h"
#include "calc/demo_memory.h"
#include "link/packet.h"
#include "lists/var_list.h"
#include "platform/disk.h"
#include "tests/calc/vcalc_process.h"
#include "tests/rig/calc_rig.h"

namespace kelmo {
namespace {

// The folder's name as the list keeps it, padded to 8 characters.
std::string Padded(std::string name) {
    // The same call that pads a short name with blanks would cut a longer one to its first 8
    // characters.
    name.resize(8, ' ');
    return name;
}

TEST(VcalcSerial, FoundAndListedThroughTheSerialDriverThenStoppedCleanly) {
    test::TempDir dir;
    const std::string link_path = dir / "ti92";
    test::VcalcProcess vcalc({"--link", link_path});
    const std::string slave = vcalc.FirstLine();
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // prefix.
    ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;

    test::CalcRig rig;
    rig.ConnectSerialDevice(slave);
    LinkContext& link = rig.program;
    ASSERT_TRUE(link.cable.fault.empty()) << link.cable.fault;
    // `found` carries the command's answer out of the lambda, because RunUntilWaiting's own result
    // says just whether the program stopped to wait for the user.
    bool found = false;
    EXPECT_FALSE(rig.RunUntilWaiting([&] { found = FindCalculator(link); }))
        << "an error waits for the user";
    EXPECT_TRUE(found);

    EXPECT_FALSE(rig.RunUntilWaiting([&] { DirectoryCommand(link); }))
        << "an error waits for the user";
    EXPECT_TRUE(link.calc_dir_valid);
    const auto folders = calc::DemoMemory().folders;
    ASSERT_EQ(FolderCount(link.calc), static_cast<int>(folders.size()));
    for (size_t f = 0; f < folders.size(); ++f) {
        // Folder slots count from 1, so folders[0] is looked up in slot 1. The same number then
        // picks that folder's own list, where ".." takes one more slot: 3 variables give a count
        // of 4.
        const int slot = static_cast<int>(f) + 1;
        const VarEntry* folder = EntryAt(link.calc, 0, slot);
        ASSERT_NE(folder, nullptr) << folders[f].name;
        EXPECT_EQ(NameText(folder->name), Padded(folders[f].name));
        EXPECT_EQ(SlotCount(link.calc, slot), static_cast<int>(folders[f].variables.size()) + 1)
            << folders[f].name << ": its variables behind \"..\"";
    }

    // A process killed by the signal would fail WIFEXITED, so this asks that the calculator
    // catches SIGTERM and ends by itself with code 0. That gives it the chance to remove its link.
    const auto status = vcalc.StopWith(SIGTERM);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_FALSE(std::filesystem::is_symlink(link_path));
}

// An image of exactly two whole blocks, which ends with EOT where the next header would come or,
// with --backup-size0, with a header of size 0.
TEST(VcalcSerial, ABackupOfWholeBlocksComesWholeWhicheverWayItEnds) {
    const std::vector<uint8_t> image = calc::EncodeImage(test::MemoryWithImageOf(2048));
    test::TempDir dir;
    ASSERT_TRUE(Disk().WriteFile(dir / "memory", image, Replace::Allowed));
    // Each ending gets a process and a rig of its own, so the second transfer can't profit from
    // the state of the first.
    for (const bool eot : {true, false}) {
        std::vector<std::string> args{"--memory", dir / "memory"};
        if (!eot) args.push_back("--backup-size0");
        test::VcalcProcess vcalc(args);
        test::CalcRig rig;
        rig.ConnectSerialDevice(vcalc.FirstLine());
        FetchedBackup backup;
        ASSERT_TRUE(FetchBackup(rig.program, backup).ok()) << "EOT " << eot;
        EXPECT_EQ(backup.blocks.size(), 2u) << "EOT " << eot;
        // The joined blocks must equal the image byte for byte, so neither ending may add to the
        // data or take from it.
        EXPECT_EQ(BackupBytes(backup), image) << "EOT " << eot;
        backup.blocks.clear();
        EXPECT_TRUE(ReadyCheck(rig.program)) << "EOT " << eot << ": nothing left on the line";
    }
}

}  // namespace
}  // namespace kelmo
